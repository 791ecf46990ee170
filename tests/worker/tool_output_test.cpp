/*
 * Covers the helpers that shape tool output for the event stream and the model. These cut long
 * output at a UTF-8 character boundary and add a truncation note, pick a guidance sentence for an
 * error text, and count lines. Each test is table driven over short inputs chosen to sit on the
 * edges.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "base/error.h"
#include "worker/output_cleaner.h"
#include "worker/tool_output.h"
#include "base/text.h"

namespace zorv::worker {
namespace {

TEST(CutWithTruncatedNote, CutsAtTheLastCharacterBoundaryAtOrBeforeTheLimit) {
  const std::string note = "…\n[truncated]";
  // Both limits are tested. Text exactly at the limit is returned unchanged, and one byte more
  // triggers the cut plus the note.
  for (std::size_t limit : {kEventOutputLimit, kModelOutputLimit}) {
    SCOPED_TRACE(limit);
    const std::string exact(limit, 'a');
    EXPECT_EQ(cut_with_truncated_note(exact, limit), exact);
    EXPECT_EQ(cut_with_truncated_note(exact + "b", limit), exact + note);
    // "é" (2 bytes) straddling the limit is dropped whole.
    const std::string straddle = std::string(limit - 1, 'a') + "é" + "tail";
    EXPECT_EQ(cut_with_truncated_note(straddle, limit), std::string(limit - 1, 'a') + note);
    // "€" (3 bytes) ending exactly at the limit is kept.
    const std::string ends_on_limit = std::string(limit - 3, 'a') + "€" + "tail";
    EXPECT_EQ(cut_with_truncated_note(ends_on_limit, limit), std::string(limit - 3, 'a') + "€" + note);
    // A 4-byte character starting two bytes before the limit.
    const std::string emoji = std::string(limit - 2, 'a') + "😀";
    EXPECT_EQ(cut_with_truncated_note(emoji, limit), std::string(limit - 2, 'a') + note);
  }
  // Empty text with a zero limit is not over the limit, so no note is added.
  EXPECT_EQ(cut_with_truncated_note("", 0), "");
}

TEST(ErrorGuidance, PicksTheFirstMatchingRuleOnLinuxErrorTexts) {
  struct Case {
    std::string error;
    std::string_view starts_with;
  };
  // Error texts come from os_error_text so they match what the platform reports for ENOENT and
  // EACCES, not a hard-coded wording. Both timed out and TIMEOUT map to the time-out rule, and
  // text that matches no rule falls back to the generic advice.
  const Case cases[] = {
      {"command timed out after 120s", "This TIMED OUT."},
      {"Operation TIMEOUT", "This TIMED OUT."},
      {"read /p/lib/a.dart: " + os_error_text(ENOENT), "A binary or path was NOT FOUND."},
      {"spawn failed: " + os_error_text(ENOENT), "A binary or path was NOT FOUND."},
      {"bash: line 1: fluter: command not found\n[exit code: 127]", "A binary or path was NOT FOUND."},
      {"write /p/a.txt: " + os_error_text(EACCES), "PERMISSION DENIED."},
      {"io error: " + os_error_text(EACCES), "PERMISSION DENIED."},
      {"The SEARCH block:\nfoo\n...does not match anything in the file.", "The replace_in_file SEARCH block"},
      {"SEARCH blocks must be ordered as they appear in the file.", "The replace_in_file SEARCH block"},
      {"Malformed diff — SEARCH/REPLACE block not closed.", "The replace_in_file SEARCH block"},
      {"path escapes project root", "That path is OUTSIDE the project root."},
      {"curl: (6) Could not resolve host: pub.dev", "A NETWORK error occurred"},
      {"SSL certificate problem", "A NETWORK error occurred"},
      {"empty command", "Read this error carefully"},
      {"Unknown tool: fly", "Read this error carefully"},
      // Rule order decides: a time-out that also mentions a network wins as a time-out.
      {"connection timed out", "This TIMED OUT."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_TRUE(error_guidance(c.error).starts_with(c.starts_with)) << error_guidance(c.error);
  }
  // The full texts pin down the fallback and the outside-project rule, not just how they begin.
  EXPECT_EQ(error_guidance("empty command"),
            "Read this error carefully and CHANGE your approach — repeating the identical call will not help.");
  EXPECT_EQ(error_guidance("path escapes project root"),
            "That path is OUTSIDE the project root. Use a path inside the project.");
}

TEST(CountLines, CountsAsALineIteratorDoes) {
  // A trailing newline ends the last line without starting another, \r\n counts as one line
  // ending, and empty text has no lines. So a\r\nb\r\n counts 2, and so does \n\n.
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"", 0}, {"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"a\r\nb\r\n", 2}, {"\n", 1}, {"\n\n", 2}};
  for (const auto& [text, n] : cases) EXPECT_EQ(count_lines(text), n) << text;
}

}  // namespace
}  // namespace zorv::worker
