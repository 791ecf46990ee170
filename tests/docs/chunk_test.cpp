/*
 * Tests chunk_markdown, which splits a package's Markdown into headed chunks, and read_packument,
 * which takes the top-level description and readme from registry JSON. A chunk heading is the
 * package name, joined to the section heading by an em dash, UTF-8 E2 80 94, when there is one.
 * The chunk tests fix where sections start, which are dropped, where long bodies are cut and how
 * many chunks are kept. The packument tests fix which JSON is accepted.
 */
#include "docs/fetch.h"

#include <gtest/gtest.h>

namespace zorv::docs {
namespace {

std::string body(char c, std::size_t n) { return std::string(n, c); }

TEST(ChunkMarkdown, SectionsHeadingsCutsAndLimits) {
  // Text before the first heading gets the bare package name. Only "#" to "###" followed by a
  // space start a section, sections with too short a body are dropped, and indentation and
  // trailing spaces are trimmed from a heading.
  const std::string line80 = body('a', 79) + "\n";  // 80 bytes with its line feed
  const struct {
    std::string name;
    std::string text;
    std::vector<std::string> headings;
  } cases[] = {
      {"text before the first heading", "intro " + body('x', 100) + "\n## Usage\n" + body('y', 100),
       {"pkg", "pkg \xE2\x80\x94 Usage"}},
      {"#### and ##word stay in the body", "# Top\n#### deep " + body('x', 60) + "\n##word " + body('y', 60),
       {"pkg \xE2\x80\x94 Top"}},
      {"short sections skipped", "# A\nshort\n# B\n" + body('b', 90), {"pkg \xE2\x80\x94 B"}},
      {"blank body runs on", "# A\n\n# B\n" + body('b', 90), {"pkg \xE2\x80\x94 B"}},
      {"heading after indentation", "   ### Indented  \n" + body('z', 90), {"pkg \xE2\x80\x94 Indented"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> headings;
    for (const auto& ch : chunk_markdown("pkg", c.text, "u")) headings.push_back(ch.heading);
    EXPECT_EQ(headings, c.headings);
  }
}

TEST(ChunkMarkdown, LongBodiesAreCutAfterTheLineThatReaches1500Bytes) {
  std::string text = "# Big\n";
  // Thirty lines of 100 bytes. The 15th line brings the body to 1500, so the first chunk ends
  // there and the other 15 lines form a second chunk under the same heading.
  for (int i = 0; i < 30; ++i) text += body('a', 99) + "\n";  // 3,000 bytes in 100-byte lines
  const auto chunks = chunk_markdown("pkg", text, "u");
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].heading, "pkg \xE2\x80\x94 Big");
  EXPECT_EQ(chunks[1].heading, "pkg \xE2\x80\x94 Big");
  EXPECT_EQ(chunks[0].text.size(), 1499u);  // 15 lines, trimmed of the last line feed
  EXPECT_EQ(chunks[0].source_url, "u");
}

TEST(ChunkMarkdown, AtMostTwelveChunks) {
  std::string text;
  // Twenty sections, each with a body of 120 bytes plus its line feed. Only the first twelve, S0
  // to S11, are kept.
  for (int i = 0; i < 20; ++i) text += "## S" + std::to_string(i) + "\n" + body('s', 120) + "\n";
  const auto chunks = chunk_markdown("pkg", text, "u");
  ASSERT_EQ(chunks.size(), 12u);
  EXPECT_EQ(chunks.back().heading, "pkg \xE2\x80\x94 S11");
}

TEST(Packument, OnlyTheTopLevelDescriptionAndReadme) {
  auto p = read_packument(R"({"versions":{"1":{"description":"inner","readme":"inner"}},"description":"outer",
                             "readme":"# Hello","x":[{"readme":"no"}]})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->description, "outer");
  EXPECT_EQ(p->readme, "# Hello");
  // A top-level array, a numeric description and a null readme all give empty strings, not a
  // failure.
  EXPECT_EQ(read_packument("[\"description\"]")->description, "");
  EXPECT_EQ(read_packument(R"({"description":7,"readme":null})")->readme, "");
  // Exactly what the JSON library accepts is read: not a cut text, junk after it or bad UTF-8, but a
  // byte-order mark, an integer beyond 64 bits and deep nesting.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const struct {
    std::string text;
    bool accepted;
  } cases[] = {
      {"{\"description\":", false},
      {R"({"readme":"a"} x)", false},
      {"{\"readme\":\"\xff\"}", false},
      {"\xEF\xBB\xBF{\"description\":\"bom\"}", true},
      {R"({"description":"big","versions":{"1":{"size":123456789012345678901234567890}}})", true},
      {R"({"description":"big","n":-99999999999999999999})", true},
      {R"({"description":"deep","x":)" + deep + "}", true},
      {deep, true},
  };
  // read_packument succeeds exactly when Json::accept does.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(Json::accept(c.text), c.accepted);
    const auto read = read_packument(c.text);
    EXPECT_EQ(read.has_value(), c.accepted);
    if (read && c.text.find("description") != std::string::npos) {
      // Each accepted text with a description is checked against its marker: "bom", then "deep",
      // otherwise "big".
      EXPECT_EQ(read->description, c.text.find("bom") != std::string::npos ? "bom" : c.text.find("deep") != std::string::npos ? "deep" : "big");
    }
  }
  // A packument past 8 MiB is read by a parser of its own, alike.
  const std::string readme(std::size_t{9} << 20, 'r');
  const auto big = read_packument(R"({"versions":{},"readme":")" + readme + R"(","description":"big"})");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->readme, readme);
  EXPECT_EQ(big->description, "big");
  // An unterminated string past that size is refused.
  EXPECT_FALSE(read_packument("{\"readme\":\"" + readme));
}

}  // namespace
}  // namespace zorv::docs
