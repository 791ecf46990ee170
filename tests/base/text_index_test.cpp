#include "base/text_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorv {
namespace {

std::vector<char> firsts(const std::vector<std::string>& texts, bool same_hash) {
  std::vector<std::string_view> views(texts.begin(), texts.end());
  std::vector<std::uint32_t> hashes;
  for (auto v : views) hashes.push_back(same_hash ? 7u : text_hash(v));
  return first_occurrences(views, hashes);
}

TEST(TextIndex, FirstOccurrencesKeepTheFirstOfEqualTexts) {
  // Enough texts for several parts, each repeated later and in a different order.
  std::vector<std::string> texts;
  for (int i = 0; i < 20000; ++i) texts.push_back("id." + std::to_string(i));
  for (int i = 19999; i >= 0; i -= 3) texts.push_back("id." + std::to_string(i));
  const auto first = firsts(texts, false);
  ASSERT_EQ(first.size(), texts.size());
  for (std::size_t k = 0; k < texts.size(); ++k) ASSERT_EQ(first[k] != 0, k < 20000) << k;

  EXPECT_TRUE(firsts({}, false).empty());
  // Texts sharing a hash are still told apart by their bytes.
  EXPECT_EQ(firsts({"a", "b", "a", "c", "b"}, true), (std::vector<char>{1, 1, 0, 1, 0}));
}

}  // namespace
}  // namespace zorv
