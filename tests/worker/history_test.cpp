/*
 * Checks the history helpers: message_content_size counts the content bytes of one message,
 * history_content_size sums them over a history, and trim_history drops old messages in place.
 * Conversations are built from messages of exact byte sizes, so the budget arithmetic of each case
 * can be worked by hand. After trimming, the system message and the task stay first and the rest
 * is the newest tail of the original. Roles alternate, and the total is within kHistoryBudgetBytes
 * unless only ten messages remain.
 */
#include <gtest/gtest.h>

#include <string>

#include "worker/history.h"

namespace zorv::worker {
namespace {

// Content is `bytes` copies of `fill`, so its counted size is exactly `bytes`.
Json msg(std::string_view role, std::size_t bytes, char fill = 'x') {
  return Json{{"role", role}, {"content", std::string(bytes, fill)}};
}

// system, task, then `pairs` of assistant reply and user results, each of `each` bytes.
Json conversation(std::size_t system_bytes, std::size_t pairs, std::size_t each) {
  // Fill letters follow the pair index, so neighbouring pairs differ and equality can tell which
  // messages survived a trim.
  Json h = Json::array({msg("system", system_bytes), msg("user", 10)});
  for (std::size_t i = 0; i < pairs; ++i) {
    h.push_back(msg("assistant", each, static_cast<char>('a' + i % 26)));
    h.push_back(msg("user", each, static_cast<char>('A' + i % 26)));
  }
  return h;
}

bool roles_alternate_after_head(const Json& h) {
  // Starting at index 2 compares the first message after the task with the task itself, so that
  // message must be an assistant one.
  for (std::size_t i = 2; i < h.size(); ++i) {
    if (h[i]["role"] == h[i - 1]["role"]) return false;
  }
  return true;
}

TEST(HistorySize, CountsTextContentAndTextBlocksOnly) {
  const Json blocks = Json{{"role", "user"},
                           {"content", Json::array({Json{{"type", "text"}, {"text", "abcd"}},
                                                    Json{{"type", "image"}, {"data", "zzzzzzzz"}},
                                                    Json{{"type", "text"}, {"text", 5}}, Json("loose")})}};
  // Only text blocks whose text is a string count: "abcd" gives 4, while the image block, the
  // numeric text and the bare string add nothing.
  EXPECT_EQ(message_content_size(blocks), 4u);
  // A message without content, or with content that is neither a string nor an array, counts as
  // zero.
  EXPECT_EQ(message_content_size(Json{{"role", "user"}}), 0u);
  EXPECT_EQ(message_content_size(Json{{"role", "user"}, {"content", 12}}), 0u);
  EXPECT_EQ(message_content_size(msg("user", 7)), 7u);
  EXPECT_EQ(message_content_size(Json{{"role", "user"}, {"content", "é"}}), 2u);  // bytes, not characters
}

TEST(TrimHistory, RemovesOldestPairsUntilUnderBudgetKeepingHeadAndAlternation) {
  struct Case {
    const char* name;
    std::size_t system_bytes, pairs, each;
    std::size_t expected_size;
  };
  // Worked numbers against a 32000-byte budget: in the exact case the system message is 32000 - 10
  // - 6000 = 25990 bytes, so the total is exactly 32000 and all 14 messages stay. In the floor
  // case the head plus eight messages is still 71010 bytes, yet removal stops at ten.
  const Case cases[] = {
      {"under budget: untouched", 1000, 10, 1000, 22},
      {"over budget: oldest pairs go", 20000, 20, 1000, 12},  // 20010 + 10 * 1000 <= 32000
      {"floor of ten even over budget", 31000, 10, 5000, 10},
      {"exactly the budget stays", 32000 - 10 - 6 * 2 * 500, 6, 500, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = conversation(c.system_bytes, c.pairs, c.each);
    const Json original = h;
    trim_history(h);
    EXPECT_EQ(h.size(), c.expected_size);
    EXPECT_EQ(h[0], original[0]);
    EXPECT_EQ(h[1], original[1]);
    // What stays is the newest tail of the original.
    for (std::size_t i = 2; i < h.size(); ++i) EXPECT_EQ(h[i], original[original.size() - h.size() + i]);
    EXPECT_TRUE(roles_alternate_after_head(h));
    // The floor of ten may leave the history over budget, so the budget is checked only above it.
    if (h.size() > 10) {
      EXPECT_LE(history_content_size(h), kHistoryBudgetBytes);
    }
  }
}

TEST(TrimHistory, PairRemovalNeverCutsIntoTheNewestEight) {
  // Head + 9 messages, far over budget: removing the oldest pair would leave seven, so nothing goes.
  Json h = Json::array({msg("system", 40000), msg("user", 10)});
  for (int i = 0; i < 4; ++i) {
    h.push_back(msg("assistant", 10));
    h.push_back(msg("user", 10));
  }
  h.push_back(msg("assistant", 10));
  trim_history(h);
  EXPECT_EQ(h.size(), 11u);

  // A user message right after the task goes alone, which also mends the two user messages in a row.
  Json g = Json::array({msg("system", 40000), msg("user", 10), msg("user", 10)});
  for (int i = 0; i < 4; ++i) {
    g.push_back(msg("assistant", 10));
    g.push_back(msg("user", 10));
  }
  trim_history(g);
  EXPECT_EQ(g.size(), 10u);
  EXPECT_TRUE(roles_alternate_after_head(g));

  // A history holding only the system message is left as it is.
  Json tiny = Json::array({msg("system", 40000)});
  trim_history(tiny);
  EXPECT_EQ(tiny.size(), 1u);
}

}  // namespace
}  // namespace zorv::worker
