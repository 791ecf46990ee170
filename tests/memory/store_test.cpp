// Project memory in a real database: recall ranking and threshold, listings, the prompt block.
#include "memory/store.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "platform/clock.h"
#include "support/app_fixture.h"

namespace zorv::memory {
namespace {

Vector with_score(float s, std::size_t n = 8) {
  Vector v(n, 0.0f);
  v[0] = s;
  return v;
}

std::vector<std::string> texts(const std::vector<MemoryHit>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h.text);
  return out;
}

TEST(RecallMemories, BestFirstAboveTheThresholdWithinTheLimit) {
  testing::AppFixture app;
  AppState& st = app.ctx().state;
  const Vector query = with_score(1.0f);
  // Inserted in this order: ties keep it; 0.15 itself is left out; other lengths score -1.
  const std::vector<std::pair<std::string, Vector>> rows = {
      {"low", with_score(0.2f)},      {"tie-a", with_score(0.5f)}, {"exact", with_score(0.15f)},
      {"best", with_score(0.9f)},     {"tie-b", with_score(0.5f)}, {"long", with_score(0.9f, 16)},
      {"negative", with_score(-0.5f)}, {"nan", with_score(std::nanf(""))},
  };
  for (const auto& [text, v] : rows) ASSERT_TRUE(insert_memory(st, "/p", "task", text, "chat", v));
  ASSERT_TRUE(insert_memory(st, "/other", "task", "elsewhere", "chat", with_score(1.0f)));

  auto all = recall_memories(st, "/p", query, 8);
  ASSERT_TRUE(all);
  EXPECT_EQ(texts(*all), (std::vector<std::string>{"best", "tie-a", "tie-b", "low"}));
  EXPECT_EQ(texts(*recall_memories(st, "/p", query, 2)), (std::vector<std::string>{"best", "tie-a"}));
  EXPECT_TRUE(recall_memories(st, "/p", with_score(1.0f, 4), 8)->empty());
  EXPECT_TRUE(recall_memories(st, "/nowhere", query, 8)->empty());
}

TEST(RecallMemories, ScoresAreBitForBitTheDotProduct) {
  testing::AppFixture app;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  auto random_vector = [&] {
    Vector v(kLocalDimensions);
    for (auto& x : v) x = d(rng);
    return v;
  };
  std::vector<Vector> stored;
  for (int i = 0; i < 21; ++i) {  // not a multiple of the eight rows scored together
    stored.push_back(random_vector());
    ASSERT_TRUE(insert_memory(app.ctx().state, "/p", "task", "m", "c", stored.back()));
  }
  const Vector query = random_vector();
  auto rows = load_memory_rows(app.ctx().state, "/p", query.size());
  ASSERT_TRUE(rows);
  const auto scores = score_memory_rows(*rows, query);
  ASSERT_EQ(scores.size(), stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(scores[i]), std::bit_cast<std::uint32_t>(dot_product(query, stored[i])))
        << i;
}

TEST(RecallMemories, ScoresAreWrittenAsTheShortestFloatText) {
  const struct {
    float score;
    std::string json;
  } cases[] = {{0.70710677f, R"("score":0.70710677)"}, {0.5f, R"("score":0.5)"}, {1.0f, R"("score":1.0)"},
               {std::nanf(""), R"("score":null)"}, {INFINITY, R"("score":null)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const Json j = MemoryHit{"i", "k", "t", "c", c.score};
    EXPECT_NE(j.dump().find(c.json), std::string::npos) << j.dump();
  }
  EXPECT_EQ(Json(MemoryHit{"i", "k", "t", "c", std::nullopt}).dump(),
            R"({"id":"i","kind":"k","text":"t","created_at":"c"})");
}

TEST(MemoryRecallBlock, OneLinePerHitWithTheDate) {
  EXPECT_EQ(memory_recall_block({}), "");
  const std::string block = memory_recall_block(
      {{"1", "decision", "  We use Riverpod\n", "2024-03-05T10:00:00+00:00", 0.9f}, {"2", "task", "x", "no-date", 0.2f}});
  EXPECT_TRUE(block.starts_with("\n\n====\n\nPROJECT MEMORY (recall)\n\nThese are relevant facts"));
  EXPECT_TRUE(block.ends_with("reconcile it explicitly.\n\n- [decision] We use Riverpod (2024-03-05)\n- [task] x (no-date)\n"))
      << block;
}

TEST(MemoryCommands, ListCountDeleteClearThroughTheDispatcher) {
  testing::AppFixture app;
  AppState& st = app.ctx().state;
  for (int i = 0; i < 3; ++i) {
    platform::pin_clock_for_tests(platform::SysTime{std::chrono::seconds(1'700'000'000 + i)});
    ASSERT_TRUE(insert_memory(st, "/p", "task", "m" + std::to_string(i), "chat", with_score(1.0f)));
  }
  platform::pin_clock_for_tests(std::nullopt);

  Reply r = app.call("memory_list", {{"projectPath", "/p"}});
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.value.size(), 3u);
  EXPECT_EQ(r.value[0]["text"], "m2");
  EXPECT_FALSE(r.value[0].contains("score"));
  EXPECT_EQ(app.call("memory_list", {{"projectPath", "/p"}, {"limit", 1}}).value.size(), 1u);
  EXPECT_EQ(app.call("memory_list", {{"projectPath", "/p"}, {"limit", 0}}).value, Json::array());
  EXPECT_EQ(app.call("memory_list", {{"projectPath", "/p"}, {"limit", nullptr}}).value.size(), 3u);

  const struct {
    Json limit;
    std::string error;
  } bad[] = {{-1, "invalid args `limit` for command `memory_list`: invalid value: integer `-1`, expected usize"},
             {1.5, "invalid args `limit` for command `memory_list`: invalid type: floating point `1.5`, expected usize"},
             {"2", "invalid args `limit` for command `memory_list`: invalid type: string \"2\", expected usize"}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.error);
    r = app.call("memory_list", {{"projectPath", "/p"}, {"limit", b.limit}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, Json(b.error));
  }

  EXPECT_EQ(app.call("memory_count", {{"projectPath", "/p"}}).value, 3);
  EXPECT_EQ(app.call("memory_delete", {{"id", "no-such-id"}}).value, nullptr);
  const std::string id = app.call("memory_list", {{"projectPath", "/p"}}).value[0]["id"];
  EXPECT_EQ(app.call("memory_delete", {{"id", id}}).value, nullptr);
  EXPECT_EQ(app.call("memory_count", {{"projectPath", "/p"}}).value, 2);
  EXPECT_EQ(app.call("memory_clear", {{"projectPath", "/p"}}).value, nullptr);
  EXPECT_EQ(app.call("memory_count", {{"projectPath", "/p"}}).value, 0);
}

TEST(MemoryCommands, AddThenSearchWithLocalVectors) {
  // No key and the default provider elsewhere: local vectors, as with no provider configured.
  Deployment d = testing::test_deployment();
  d.default_provider_key = "";
  d.default_provider_base_url = "https://none.invalid";
  testing::AppFixture local(d);
  ASSERT_TRUE(local.call("set_setting", {{"key", "ai.api_key"}, {"value", ""}}).ok);
  ASSERT_TRUE(local.call("set_setting", {{"key", "ai.base_url"}, {"value", ""}}).ok);
  Reply r = local.call("memory_add", {{"projectPath", "/p"}, {"kind", "decision"}, {"text", "We use Riverpod for state"}});
  ASSERT_TRUE(r.ok) << r.value.dump();
  r = local.call("memory_search", {{"projectPath", "/p"}, {"query", "riverpod state"}});
  ASSERT_TRUE(r.ok) << r.value.dump();
  ASSERT_EQ(r.value.size(), 1u);
  EXPECT_EQ(r.value[0]["kind"], "decision");
  EXPECT_EQ(r.value[0].dump().substr(r.value[0].dump().find("\"score\"")), R"("score":0.70710677})");
  const auto rows = local.call("memory_list", {{"projectPath", "/p"}}).value;
  ASSERT_EQ(rows.size(), 1u);
}

}  // namespace
}  // namespace zorv::memory
