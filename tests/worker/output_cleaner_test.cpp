#include "worker/output_cleaner.h"
#include "base/text.h"

#include <gtest/gtest.h>

namespace zorv::worker {
namespace {

std::string numbered(int n, std::string_view prefix = "line ") {
  std::string out;
  for (int i = 1; i <= n; ++i) out += std::string(prefix) + std::to_string(i) + "\n";
  return out;
}

TEST(ReadExitCode, Table) {
  struct Case {
    std::string_view text;
    std::optional<std::int32_t> code;
  };
  for (const Case& c : {Case{"x\nCommand exited with code 0.", 0}, Case{"Command exited with code 1.\nCommand exited with code -3..", -3},
                        Case{"no exit line", std::nullopt}, Case{"Command exited with code  +7 .", 7}, Case{"Command exited with code 1x.", std::nullopt},
                        Case{"Command exited with code 99999999999.", std::nullopt}, Case{"42", 42}}) {
    EXPECT_EQ(read_exit_code(c.text), c.code) << c.text;
  }
}

TEST(StripEscapeCodes, RemovesSequencesKeepsOtherText) {
  EXPECT_EQ(strip_escape_codes("\x1b[1;32m✓ Built\x1b[0m café"), "✓ Built café");
  EXPECT_EQ(strip_escape_codes("a\x1b" "7b\x1b" "é\x1b[12"), "ab");
  EXPECT_EQ(strip_escape_codes("end\x1b"), "end");
}

TEST(CleanCommandOutput, ProgressRepeatsAndShortOutput) {
  struct Case {
    std::string_view name;
    std::string text, expected;
  };
  const std::vector<Case> cases = {
      {"carriage returns keep the last state", "Downloading 10%\r50%\r100%\r\nDone\nCommand exited with code 0.",
       "100%\nDone\nCommand exited with code 0."},
      {"five identical lines collapse", "x\nsame\nsame\nsame\nsame\nsame\ny", "x\nsame  (×5)\ny"},
      {"colour codes vanish, non-ASCII stays", "\x1b[32m✓ Built é\x1b[0m\n", "✓ Built é"},
      {"trailing empty lines", "a\n\n\n\n", "a\n  (×2)"},
      {"only breaks", "\n\n", ""},
      {"empty", "", ""},
      {"no final break", "a\r\nb", "a\nb"},
      {"bare CR at the very end", "a\nb\r", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_command_output(c.text), c.expected) << c.name;
}

TEST(CleanCommandOutput, TokenSaverKeepsHeadTailAndKeyLines) {
  // 100 lines; line 30 holds "error", line 40 holds "✓ Built".
  std::string body;
  for (int i = 1; i <= 100; ++i) {
    body += "line " + std::to_string(i);
    if (i == 30) body += " ERROR here";
    if (i == 40) body += " ✓ Built app";
    body += "\n";
  }
  for (int code : {0, 1}) {
    const std::string text = body + "Command exited with code " + std::to_string(code) + ".";
    const std::string out = clean_command_output(text);
    const int head = code ? 12 : 8;
    const int tail = code ? 40 : 24;  // the exit line is the last of the tail
    std::string expected;
    for (int i = 1; i <= head; ++i) expected += "line " + std::to_string(i) + "\n";
    expected += "line 30 ERROR here\nline 40 ✓ Built app\n";
    const int tail_from = 101 - tail + 1;
    const int hidden = (tail_from - 1) - head - 2;
    expected += "… [Token Saver: " + std::to_string(hidden) + " routine lines hidden, 2 key lines kept] …\n";
    for (int i = tail_from; i <= 100; ++i) expected += "line " + std::to_string(i) + "\n";
    expected += "Command exited with code " + std::to_string(code) + ".";
    EXPECT_EQ(out, expected) << "exit " << code;
  }
}

TEST(CleanCommandOutput, SixtyLinesStayAndSixtyOneAreCompressed) {
  EXPECT_EQ(clean_command_output(numbered(60)), numbered(60).substr(0, numbered(60).size() - 1));
  const std::string out = clean_command_output(numbered(61));
  EXPECT_NE(out.find("[Token Saver: 29 routine lines hidden, 0 key lines kept]"), std::string::npos) << out;
}

TEST(CompressCommandOutput, NoMarkerWhenEveryMiddleLineIsKey) {
  std::vector<std::string_view> lines(70, "warning: x");
  const std::string out = compress_command_output(lines, 8, 24);
  EXPECT_EQ(out.find("Token Saver"), std::string::npos);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 69);
  // "built " needs its blank: a collapsed "built" line gains one.
  EXPECT_EQ(compress_command_output({"a", "built", "b"}, 1, 1), "a\n… [Token Saver: 1 routine lines hidden, 0 key lines kept] …\nb");
}

TEST(CleanCommandOutput, InvalidUtf8AlreadyReplacedStaysIntact) {
  // The runner decodes with U+FFFD; the cleaner must keep it and never cut a character.
  EXPECT_EQ(clean_command_output("a\xEF\xBF\xBD" "b\n"), "a\xEF\xBF\xBD" "b");
}

TEST(CutWithTruncatedNote, CutsOnCharacterBoundary) {
  EXPECT_EQ(cut_with_truncated_note("abc", 3), "abc");
  EXPECT_EQ(cut_with_truncated_note("abcd", 3), "abc…\n[truncated]");
  EXPECT_EQ(cut_with_truncated_note("aé", 2), "a…\n[truncated]");
}

}  // namespace
}  // namespace zorv::worker
