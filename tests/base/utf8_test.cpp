#include <gtest/gtest.h>

#include "base/utf8.h"

namespace zorv {
namespace {

const std::string R = std::string(kReplacementChar);

struct LossyCase {
  std::string in, out;
};

const LossyCase kLossy[] = {
    {"plain ascii", "plain ascii"},
    {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
    {"a\xFF" "b", "a" + R + "b"},
    {"\xC0\xAF", R + R},                      // overlong: each byte on its own
    {"\xED\xA0\x80", R + R + R},              // surrogate
    {"\xF4\x90\x80\x80", R + R + R + R},      // above U+10FFFF
    {"\xE2\x82" "x", R + "x"},                // truncated sequence is one replacement
    {"\xF0\x9F\x98", R},                      // truncated at the end
    {"\x80\x80", R + R},                      // lone continuation bytes
    {std::string("nul\0ok", 6), std::string("nul\0ok", 6)},
};

TEST(Utf8, LossyDecodeReplacesEachMaximalInvalidSubsequence) {
  for (const auto& c : kLossy) {
    EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << c.in;
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
  }
}

TEST(Utf8, StreamDecoderMatchesWholeDecodeAtEverySplit) {
  for (const auto& c : kLossy) {
    for (std::size_t cut1 = 0; cut1 <= c.in.size(); ++cut1) {
      for (std::size_t cut2 = cut1; cut2 <= c.in.size(); ++cut2) {
        Utf8StreamDecoder d;
        std::string out = d.feed(std::string_view(c.in).substr(0, cut1));
        out += d.feed(std::string_view(c.in).substr(cut1, cut2 - cut1));
        out += d.feed(std::string_view(c.in).substr(cut2));
        out += d.finish();
        EXPECT_EQ(out, c.out) << c.in << " cut at " << cut1 << "," << cut2;
      }
    }
  }
}

TEST(Utf8, CutNeverSplitsACharacter) {
  const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀: 1+2+3+4 bytes
  const struct {
    std::size_t max;
    std::size_t len;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {5, 3}, {6, 6}, {9, 6}, {10, 10}, {99, 10}};
  for (const auto& c : cases) EXPECT_EQ(cut_at_char_boundary(s, c.max).size(), c.len) << c.max;
}

TEST(Utf8, FirstAndLastCharactersCountCharactersNotBytes) {
  const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
  const struct {
    std::size_t n;
    std::string first, last;
  } cases[] = {
      {0, "", ""},
      {1, "a", "\xF0\x9F\x98\x80"},
      {2, "a\xC3\xA9", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {4, s, s},
      {9, s, s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(first_chars(s, c.n), c.first);
    EXPECT_EQ(last_chars(s, c.n), c.last);
  }
  EXPECT_EQ(first_chars("", 3), "");
  EXPECT_EQ(last_chars("", 3), "");
}

TEST(Utf8, TrimUsesUnicodeWhiteSpace) {
  const struct {
    std::string in, trimmed;
  } cases[] = {
      {"  x  ", "x"},
      {"\t\n\v\f\r x \r\n", "x"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},                   // NO-BREAK SPACE, IDEOGRAPHIC SPACE
      {"\xE2\x80\xA8x\xE2\x80\x89\xC2\x85", "x"},       // LINE SEPARATOR, THIN SPACE, NEL
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // ZERO WIDTH SPACE is not white space
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},               // BOM is not white space
      {"a b", "a b"},
      {"", ""},
      {" \xFF ", "\xFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.trimmed) << c.in;
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \t\xE3\x80\x80"));
  EXPECT_FALSE(is_blank(" \xE2\x80\x8B "));
}

}  // namespace
}  // namespace zorv
