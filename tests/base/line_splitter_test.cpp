#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/line_splitter.h"

namespace zorv {
namespace {

struct SplitCase {
  const char* name;
  std::string in;
  std::vector<std::string> lines;
  std::size_t max_line = std::string::npos;
};

const SplitCase kCases[] = {
    {"line feeds", "a\nb\n", {"a", "b"}},
    {"last line without a break", "a\nb", {"a", "b"}},
    {"crlf is one break", "a\r\nb\r\n", {"a", "b"}},
    {"blank lines are kept", "a\n\nb\r\n\r\nc\n", {"a", "", "b", "", "c"}},
    {"a lone cr ends a line", "10%\r20%\r30%\n", {"10%", "20%", "30%"}},
    {"a heading right after a redraw", "100% Computing updates...\rInstalled packages:\n",
     {"100% Computing updates...", "Installed packages:"}},
    {"a redraw that begins with cr makes no empty line", "start\n\r[=  ] 5%\r[== ] 9%\n", {"start", "[=  ] 5%", "[== ] 9%"}},
    {"a trailing lone cr", "x\r", {"x"}},
    {"long lines come in pieces", "abcdefg\nhi\n", {"abc", "def", "g", "hi"}, 3},
    {"a piece never splits a character", "a\xC3\xA9\xC3\xA9\n", {"a\xC3\xA9", "\xC3\xA9"}, 4},
    {"a line exactly at the limit is whole", "abc\n", {"abc"}, 3},
};

std::vector<std::string> split(const SplitCase& c, std::size_t step) {
  std::vector<std::string> got;
  LineSplitter s(c.max_line == std::string::npos ? std::numeric_limits<std::size_t>::max() : c.max_line);
  auto add = [&](std::string_view l) { got.emplace_back(l); };
  for (std::size_t i = 0; i < c.in.size(); i += step) s.feed(std::string_view(c.in).substr(i, step), add);
  s.finish(add);
  return got;
}

TEST(LineSplitter, SameLinesWhateverTheChunking) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split(c, c.in.size()), c.lines);
    EXPECT_EQ(split(c, 1), c.lines);  // a "\r" and its "\n" in different chunks
    EXPECT_EQ(split(c, 2), c.lines);
  }
}

TEST(LineSplitter, WholeTextHelperSplitsTheSameWay) {
  EXPECT_EQ(split_lines_with_redraws("a\r\nb\rc\n\nd"), (std::vector<std::string>{"a", "b", "c", "", "d"}));
  EXPECT_TRUE(split_lines_with_redraws("").empty());
}

}  // namespace
}  // namespace zorv
