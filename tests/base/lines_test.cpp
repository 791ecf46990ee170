// Line counts against a plain count: every length around the block and fold sizes, line feeds at
// every place, bytes one bit away from a line feed, and texts that are not UTF-8; what a terminal
// shows of a line a progress bar rewrote.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/text.h"
#include "base/utf8.h"

namespace zorv {
namespace {

std::uint64_t plain_lines(std::string_view text) {
  if (text.empty()) return 0;
  const auto breaks = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  return text.back() == '\n' ? breaks : breaks + 1;
}

TEST(Lines, CountMatchesAPlainCount) {
  EXPECT_EQ(count_lines(""), 0u);
  EXPECT_EQ(count_lines("a"), 1u);
  EXPECT_EQ(count_lines("a\n"), 1u);
  EXPECT_EQ(count_lines("a\r\nb"), 2u);
  EXPECT_EQ(count_lines("\n\n"), 2u);

  const std::string alphabet = std::string("\n\x0A\x0B\x08\x8A\x0E\xFF\x00" "ab", 10);
  std::uint32_t seed = 7;
  for (std::size_t len : {1u, 15u, 16u, 17u, 63u, 64u, 65u, 100u, 16319u, 16320u, 16321u, 16384u, 32655u, 70000u}) {
    for (int variant = 0; variant < 4; ++variant) {
      SCOPED_TRACE(std::to_string(len) + "/" + std::to_string(variant));
      std::string text(len, variant == 0 ? '\n' : 'x');  // 0: every byte a line feed (the lanes' worst case)
      if (variant == 1) text[len / 2] = '\n';
      if (variant > 1)
        for (char& c : text) {
          seed = seed * 1103515245u + 12345u;
          c = alphabet[(seed >> 16) % alphabet.size()];
        }
      EXPECT_EQ(count_lines(text), plain_lines(text));
      EXPECT_EQ(count_utf8_lines(text), is_valid_utf8(text) ? std::optional(plain_lines(text)) : std::nullopt);
    }
  }
}

TEST(Lines, Utf8CountRefusesTextThatIsNotUtf8) {
  for (std::size_t len : {5u, 16u, 40u}) {
    for (std::size_t at = 0; at < len; ++at) {
      SCOPED_TRACE(std::to_string(len) + "@" + std::to_string(at));
      std::string text(len, 'a');
      text[at] = '\n';
      EXPECT_EQ(count_utf8_lines(text), plain_lines(text));
      text.replace(at, 1, "\xC3\xA9");
      EXPECT_EQ(count_utf8_lines(text), 1u);
      text[at + 1] = 'a';  // a lead byte without its continuation
      EXPECT_EQ(count_utf8_lines(text), std::nullopt);
    }
  }
}

TEST(Lines, ATerminalShowsTheTextAfterTheLastCarriageReturn) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"crlf\r", "crlf"},                        // a CRLF line's return overwrites nothing
      {" 10%\r 50%\r100%", "100%"},            // a progress bar's last state
      {" 10%\r 50%\r100%\r", "100%"},
      {"\r", ""},
      {"\r\r", ""},
      {"done\r\rx", "x"},
  };
  for (const auto& [line, shown] : cases) EXPECT_EQ(terminal_line_state(line), shown) << line;
}

}  // namespace
}  // namespace zorv
