// Status-list paths read back into git's names.
#include "git/panel_path.h"

#include <gtest/gtest.h>

namespace zorv::git {
namespace {

TEST(ReadPanelPath, UnquotesAndSplitsRenamesOutsideQuotesOnly) {
  struct Case {
    std::string text;
    std::string old_name, name;
  };
  const std::vector<Case> cases = {
      {"lib/main.dart", "", "lib/main.dart"},
      {"a b.txt", "", "a b.txt"},  // an older git leaves spaces unquoted
      {"\"a b.txt\"", "", "a b.txt"},
      {"\"caf\\303\\251.txt\"", "", "caf\xC3\xA9.txt"},
      {"\"\\a\\b\\f\\n\\r\\t\\v\\\\\\\"\"", "", "\a\b\f\n\r\t\v\\\""},
      {"\"\\001\\177\\377\"", "", "\x01\x7f\xff"},
      {"\"x -> y\"", "", "x -> y"},  // the arrow is part of a quoted name
      {"old.txt -> new.txt", "old.txt", "new.txt"},
      {"\"old name\" -> \"new name\"", "old name", "new name"},
      {"\"old name\" -> new", "old name", "new"},
      {"old -> \"new -> name\"", "old", "new -> name"},
      // Anything malformed is one plain path.
      {"\"unterminated", "", "\"unterminated"},
      {"\"bad \\q escape\"", "", "\"bad \\q escape\""},
      {"\"bad \\4xx octal\"", "", "\"bad \\4xx octal\""},
      {"\"short \\12\"", "", "\"short \\12\""},
      {"\"a\" trailing", "", "\"a\" trailing"},
      {"\"a\" -> \"b", "", "\"a\" -> \"b"},
      {" -> b", "", " -> b"},
      {"a -> ", "", "a -> "},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto p = read_panel_path(c.text);
    EXPECT_EQ(p.old_name, c.old_name);
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(p.both().size(), c.old_name.empty() ? 1u : 2u);
  }
}

}  // namespace
}  // namespace zorv::git
