// Replacing many texts at once against a plain reading of the rule: from the left, the longest
// `from` starting at each position (the first listed among equals), text put in never looked at again.
#include <gtest/gtest.h>

#include <random>

#include "base/text.h"
#include "support/plain_replace.h"

namespace zorv {
namespace {

using testing::plain_replace;

TEST(ReplaceLongestFirst, Examples) {
  const std::vector<Replacement> rs = {{"ab", "1"}, {"abc", "2"}, {"bcd", "3"}, {"abc", "never"}, {"", "x"},
                                       {"d", "4"}};
  const struct {
    std::string text, expected;
  } cases[] = {
      {"", ""},
      {"abcd", "24"},          // the longest at a position wins; what it covered is not looked at again
      {"abd", "14"},
      {"xbcdab", "x31"},
      {"aab abc", "a1 2"},
      {"zzz", "zzz"},
  };
  for (const auto& c : cases) EXPECT_EQ(replace_longest_first(c.text, rs), c.expected) << c.text;
  EXPECT_EQ(replace_longest_first("abc", {}), "abc");
}

TEST(ReplaceLongestFirst, MatchesAPlainReadingOnRandomTexts) {
  std::mt19937 rng(34);
  const auto random_text = [&](std::size_t max) {
    std::string s(std::uniform_int_distribution<std::size_t>(0, max)(rng), 'a');
    for (char& c : s) c = static_cast<char>('a' + std::uniform_int_distribution<int>(0, 2)(rng));
    return s;
  };
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> froms(std::uniform_int_distribution<int>(0, 8)(rng));
    for (auto& f : froms) f = random_text(5);
    std::vector<std::string> tos;
    for (std::size_t i = 0; i < froms.size(); ++i) tos.push_back("<" + std::to_string(i) + ">");
    std::vector<Replacement> rs;
    for (std::size_t i = 0; i < froms.size(); ++i) rs.push_back({froms[i], tos[i]});
    const std::string text = random_text(40);
    // Among equal `from`s the first listed: the plain reading keeps the first of the longest.
    ASSERT_EQ(replace_longest_first(text, rs), plain_replace(text, rs)) << text;
  }
}

// Many long patterns (as masking tens of thousands of credentials has): texts made of pieces of them,
// whole, cut short and overlapping, between bytes no pattern's window holds, with a few listed twice
// and, in some rounds, many sharing their middle; listed apart from the text and as views into it.
TEST(ReplaceLongestFirst, ManyLongPatternsMatchThePlainReading) {
  std::mt19937 rng(7);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const auto letters = [&](int n) {
    std::string s(static_cast<std::size_t>(n), 'a');
    for (char& c : s) c = static_cast<char>('a' + pick(0, 3));
    return s;
  };
  for (int round = 0; round < 60; ++round) {
    const bool shared_middle = round % 4 == 3;
    std::vector<std::string> froms(static_cast<std::size_t>(pick(64, 120)));
    for (auto& f : froms) f = shared_middle ? letters(pick(2, 4)) + "mmmmmmmmmm" + letters(pick(2, 4)) : letters(pick(8, 16));
    // Some begin with a byte no window holds, which also splits the text's runs where it stands.
    if (round % 5 == 1)
      for (std::size_t i = 0; i < froms.size(); i += 2) froms[i] = "q" + froms[i];
    for (int k = 0; k < 4; ++k) froms.push_back(froms[static_cast<std::size_t>(pick(0, 63))]);
    std::vector<std::string> tos;
    for (std::size_t i = 0; i < froms.size(); ++i) tos.push_back("<" + std::to_string(i) + ">");
    std::vector<Replacement> rs;
    for (std::size_t i = 0; i < froms.size(); ++i) rs.push_back({froms[i], tos[i]});
    std::string text;
    while (text.size() < 600) {
      const std::string& f = froms[static_cast<std::size_t>(pick(0, static_cast<int>(froms.size()) - 1))];
      switch (pick(0, 4)) {
        case 0: text += f; break;
        case 1: text += f.substr(0, f.size() - 1); break;
        case 2: text += f.substr(static_cast<std::size_t>(pick(1, 4))); break;
        case 3: text += letters(pick(1, 6)); break;
        default: text += " \nq"[pick(0, 2)];  // in no pattern's window
      }
    }
    ASSERT_EQ(replace_longest_first(text, rs), plain_replace(text, rs)) << "round " << round;
    // As masking lists them: each pattern a view into the text where it occurs first.
    std::vector<Replacement> cut = rs;
    for (auto& r : cut)
      if (const auto at = text.find(r.from); at != std::string::npos) r.from = std::string_view(text).substr(at, r.from.size());
    ASSERT_EQ(replace_longest_first(text, cut), plain_replace(text, cut)) << "round " << round;
    // The same views listed in three runs, each in the text's order, as masking's passes list them.
    std::vector<std::size_t> order(cut.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto place = [&](std::size_t i) {
      const auto at = static_cast<std::size_t>(std::less<>{}(cut[i].from.data(), text.data()) ? SIZE_MAX : cut[i].from.data() - text.data());
      return std::pair(i % 3, std::min(at, text.size()));
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return place(a) < place(b); });
    std::vector<Replacement> runs;
    for (const std::size_t i : order) runs.push_back(cut[i]);
    ASSERT_EQ(replace_longest_first(text, runs), plain_replace(text, runs)) << "round " << round;
  }
}

// Patterns held in memory right after the text (one buffer for both), some longer than the text and
// some whose bytes also occur in it: only what lies inside the text counts as cut from it.
TEST(ReplaceLongestFirst, PatternsHeldJustPastTheTextAreNoPartOfIt) {
  const std::string text = "--abcdefghijkl--mnopqrstuvwx--";
  const struct {
    std::string name;
    std::vector<std::string> extra;  // listed after 64 long ones that occur nowhere in the text
  } cases[] = {
      {"none in the text", {}},
      {"one in the text", {"abcdefghijkl"}},
      {"two in the text, the longer first", {"mnopqrstuvwx--", "mnopqrstuvwx"}},
      {"longer than the text", {std::string(text.size() + 9, 'z'), "abcdefghijkl"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> froms;
    for (std::size_t k = 0; k < 64; ++k) {
      std::string f;
      for (std::size_t i = 0; i < 12 + k % 40; ++i) f += static_cast<char>('A' + (k * 7 + i * i) % 26);
      froms.push_back(f + std::to_string(k));
    }
    froms.insert(froms.end(), c.extra.begin(), c.extra.end());
    std::string buffer = text;
    for (const auto& f : froms) buffer += f;
    const std::string_view inside = std::string_view(buffer).substr(0, text.size());
    std::vector<Replacement> rs;
    for (std::size_t at = text.size(), k = 0; k < froms.size(); at += froms[k++].size())
      rs.push_back({std::string_view(buffer).substr(at, froms[k].size()), "<>"});
    EXPECT_EQ(replace_longest_first(inside, rs), plain_replace(text, rs)) << c.name;
  }
}

}  // namespace
}  // namespace zorv
