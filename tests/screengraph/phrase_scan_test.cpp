// The phrase scanner's two-way walk reports exactly what the plain walk reports, in the same order,
// wherever the halves meet, and stops where it is told to.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "screengraph/phrase_scan.h"

namespace zorv::screengraph {
namespace {

using Finds = std::vector<std::pair<std::size_t, std::size_t>>;

TEST(PhraseScanner, TwoWayWalkFindsWhatThePlainWalkFinds) {
  // Overlapping phrases, a phrase inside another, one as long as the others together.
  const std::vector<std::string_view> phrases = {"ab", "abc", "bca", "c", "aaaa", "cabcabcabcab", "ba("};
  const PhraseScanner scanner(phrases);
  const auto finds = [&](std::string_view text, bool two_way, std::size_t stop_after) {
    Finds out;
    const auto keep = [&](std::size_t p, std::size_t at) {
      out.emplace_back(p, at);
      return out.size() < stop_after;
    };
    if (two_way) scanner.scan_two_way(text, keep);
    else scanner.scan(text, keep);
    return out;
  };
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> letter(0, 4);
  std::uniform_int_distribution<std::size_t> size(0, 400);
  for (int i = 0; i < 2000; ++i) {
    std::string text;
    for (std::size_t n = size(rng); n > 0; --n) text += "abc(x"[letter(rng)];
    SCOPED_TRACE(text);
    const Finds all = finds(text, false, SIZE_MAX);
    ASSERT_EQ(finds(text, true, SIZE_MAX), all);
    // Stopped at the first find, in the middle, and at the last.
    for (const std::size_t stop : {std::size_t{1}, all.size() / 2 + 1, all.size()})
      ASSERT_EQ(finds(text, true, stop), finds(text, false, stop));
  }
}

}  // namespace
}  // namespace zorv::screengraph
