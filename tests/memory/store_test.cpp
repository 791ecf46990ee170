// Project memory in a real database: recall ranking and threshold, listings, the prompt block.
#include "memory/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <utility>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>

#include "platform/clock.h"
#include "platform/process.h"
#include "support/temp_dir.h"
#include "support/app_fixture.h"

namespace zorv::memory {
namespace {

// Only index 0 is set, so the dot product with with_score(1.0f) equals s. A different n yields a
// length mismatch, which scores -1.
Vector with_score(float s, std::size_t n = 8) {
  Vector v(n, 0.0f);
  v[0] = s;
  return v;
}

// Keeps only the texts, in hit order, so ranking checks compare plain lists.
std::vector<std::string> texts(const std::vector<MemoryHit>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h.text);
  return out;
}

// Expected order is best (0.9), tie-a, tie-b (0.5), then low (0.2). Equal scores keep insertion
// order. 0.15 fails a strict threshold, and -1 from the 16-length row, the negative score and NaN
// are all excluded. The "/other" row never mixes in.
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
  // All eight rows are asked for, but only four pass the threshold.
  EXPECT_EQ(texts(*all), (std::vector<std::string>{"best", "tie-a", "tie-b", "low"}));
  EXPECT_EQ(texts(*recall_memories(st, "/p", query, 2)), (std::vector<std::string>{"best", "tie-a"}));
  // A 4-length query mismatches every stored 8-length vector, so all scores are -1 and nothing is
  // returned.
  EXPECT_TRUE(recall_memories(st, "/p", with_score(1.0f, 4), 8)->empty());
  EXPECT_TRUE(recall_memories(st, "/nowhere", query, 8)->empty());
}

TEST(RecallMemories, ScoresAreBitForBitTheDotProduct) {
  testing::AppFixture app;
  // A fixed seed keeps the vectors identical from run to run.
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
  // memory_scores reads through the reader connection lock_reader yields and returns scores in
  // stored order. Comparing the raw bits catches any difference in float summation order.
  auto scores = memory_scores(**lock_reader(app.ctx().state), "/p", query);
  ASSERT_TRUE(scores);
  ASSERT_EQ(scores->size(), stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i)
    EXPECT_EQ(std::bit_cast<std::uint32_t>((*scores)[i]), std::bit_cast<std::uint32_t>(dot_product(query, stored[i])))
        << i;
}

// Long lengths check that the scoring still matches dot_product bit for bit. With 38 vectors
// generated and the last taken as the query, 37 are stored.
TEST(RecallMemories, LongVectorsScoreBitForBitTheDotProduct) {
  for (const std::size_t dimensions : {std::size_t{8192}, std::size_t{40000}}) {
    SCOPED_TRACE(dimensions);
    testing::AppFixture app;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<Vector> stored(38, Vector(dimensions));  // the last one is the query
    for (auto& v : stored) std::generate(v.begin(), v.end(), [&] { return d(rng); });
    const Vector query = stored.back();
    stored.pop_back();
    for (const auto& v : stored) ASSERT_TRUE(insert_memory(app.ctx().state, "/p", "task", "m", "c", v));
    auto scores = memory_scores(**lock_reader(app.ctx().state), "/p", query);
    ASSERT_TRUE(scores);
    std::vector<std::uint32_t> got, want;
    for (const float s : *scores) got.push_back(std::bit_cast<std::uint32_t>(s));
    for (const auto& v : stored) want.push_back(std::bit_cast<std::uint32_t>(dot_product(query, v)));
    EXPECT_EQ(got, want);
  }
}

// Runs one statement on the writer connection; ASSERT needs the void return.
void exec_sql(AppState& st, const std::string& sql) {
  auto db = lock_db(st);
  ASSERT_TRUE(db);
  ASSERT_TRUE((*db)->exec(sql));
}

// Returns -1 if preparing, binding or stepping fails, or no row matches.
std::int64_t rowid_of(AppState& st, const std::string& text) {
  auto db = lock_db(st);
  auto q = (*db)->prepare("SELECT rowid FROM memories WHERE text = ?1");
  if (!q || !q->bind(1, text) || !q->step().value_or(false)) return -1;
  return q->column_int64(0);
}

// Each write runs on the recall's own thread while the recall is between its reads: it would wait
// forever if the recall held the database lock.
TEST(RecallMemories, AWriteDuringARecallNeitherWaitsNorChangesItsAnswer) {
  // Each write is run from inside the recall; "after" is what a fresh recall returns once the
  // write is in.
  struct Case {
    std::string name;
    std::function<void(AppState&, const std::filesystem::path& db_file)> write;
    std::vector<std::string> after;  // the answer of a recall once the write is in
  };
  const Case cases[] = {
      {"nothing written", [](AppState&, const auto&) {}, {"best", "second"}},
      {"a better row added",
       [](AppState& st, const auto&) { ASSERT_TRUE(insert_memory(st, "/p", "task", "newcomer", "c", with_score(0.95f))); },
       {"newcomer", "best"}},
      {"the best row deleted", [](AppState& st, const auto&) { exec_sql(st, "DELETE FROM memories WHERE text = 'best'"); },
       {"second", "third"}},
      {"the best row's rowid taken by another vector",
       [](AppState& st, const auto&) {
         // "best" was inserted last, so it holds the largest rowid; once it is deleted, SQLite
         // hands the next insert that same number. The recall must not pair best's old score with
         // the impostor's text.
         const std::int64_t rowid = rowid_of(st, "best");
         exec_sql(st, "DELETE FROM memories WHERE text = 'best'");
         ASSERT_TRUE(insert_memory(st, "/p", "task", "impostor", "c", with_score(0.2f)));
         EXPECT_EQ(rowid_of(st, "impostor"), rowid);
       },
       {"second", "third"}},
      {"the best row moved to another project",
       [](AppState& st, const auto&) { exec_sql(st, "UPDATE memories SET project_path = '/q' WHERE text = 'best'"); },
       {"second", "third"}},
      {"every row cleared, then the table checkpointed",
       [](AppState& st, const auto&) {
         // Clearing, then checkpointing, moves the deletion from the write-ahead log into the main
         // file while the recall is still open.
         ASSERT_TRUE(clear_memories(st, "/p"));
         exec_sql(st, "PRAGMA wal_checkpoint(PASSIVE)");
       },
       {}},
      {"another connection adds a better row",
       [](AppState&, const std::filesystem::path& file) {
         // A separate connection on the same file writes outside the AppState that the recall
         // uses.
         auto other = open_database(file);
         ASSERT_TRUE(other);
         AppState second(std::move(*other));
         ASSERT_TRUE(insert_memory(second, "/p", "task", "newcomer", "c", with_score(0.95f)));
       },
       {"newcomer", "best"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::AppFixture app;
    AppState& st = app.ctx().state;
    // Inserted as second, third, best, so the ranking cannot simply follow insertion order.
    for (const auto& [text, score] : {std::pair{"second", 0.6f}, {"third", 0.3f}, {"best", 0.9f}})
      ASSERT_TRUE(insert_memory(st, "/p", "task", text, "c", with_score(score)));
    bool written = false;
    // The callback runs between the recall's reads and on the same thread, so a recall that held
    // the database lock would leave the write waiting forever.
    auto hits = recall_memories(st, "/p", with_score(1.0f), 2, [&] {
      c.write(st, app.data_dir() / "zorv.db");
      written = true;
    });
    ASSERT_TRUE(hits);
    EXPECT_TRUE(written);
    // The table as it stood when the recall began.
    EXPECT_EQ(texts(*hits), (std::vector<std::string>{"best", "second"}));
    EXPECT_EQ(texts(*recall_memories(st, "/p", with_score(1.0f), 2)), c.after);
  }
}

// With BEGIN and DELETE uncommitted on the writer connection, counts, listings and recall all
// still see the committed row.
TEST(RecallMemories, ReadsDuringAnOpenWriteTransactionSeeTheLastCommitWithoutWaiting) {
  testing::AppFixture app;
  AppState& st = app.ctx().state;
  ASSERT_TRUE(insert_memory(st, "/p", "task", "kept", "c", with_score(0.9f)));
  {
    // The scope holds the writer's lock for the whole open transaction; the reads below go through
    // other connections.
    auto db = lock_db(st);
    ASSERT_TRUE((*db)->exec("BEGIN"));
    ASSERT_TRUE((*db)->exec("DELETE FROM memories"));
    // The writer holds its lock with a transaction open: reads see the last commit.
    EXPECT_EQ(*count_memories(st, "/p"), 1);
    EXPECT_EQ(texts(*list_memories(st, "/p", 10)), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(texts(*recall_memories(st, "/p", with_score(1.0f), 4)), (std::vector<std::string>{"kept"}));
    ASSERT_TRUE((*db)->exec("COMMIT"));
  }
  // After COMMIT the deletion is visible to every reader.
  EXPECT_EQ(*count_memories(st, "/p"), 0);
  EXPECT_TRUE(list_memories(st, "/p", 10)->empty());
}

// Rows whose text or kind is not valid UTF-8 are skipped without using up a place, so limit 2
// still yields second and third.
TEST(RecallMemories, ARowWhoseTextsDoNotReadIsPassedOver) {
  testing::AppFixture app;
  AppState& st = app.ctx().state;
  ASSERT_TRUE(insert_memory(st, "/p", "task", "bad \xff text", "c", with_score(0.9f)));
  ASSERT_TRUE(insert_memory(st, "/p", "\xc3", "bad kind", "c", with_score(0.8f)));
  for (const auto& [text, score] : {std::pair{"second", 0.6f}, {"third", 0.3f}, {"fourth", 0.2f}})
    ASSERT_TRUE(insert_memory(st, "/p", "task", text, "c", with_score(score)));
  EXPECT_EQ(texts(*recall_memories(st, "/p", with_score(1.0f), 2)), (std::vector<std::string>{"second", "third"}));
  EXPECT_EQ(texts(*recall_memories(st, "/p", with_score(1.0f), 8)),
            (std::vector<std::string>{"second", "third", "fourth"}));
}

// The window's toolkit takes the user's locale for numbers too; German writes a decimal comma. Made
// from the system's locale sources when they are there (no locale but C may be installed).
class CommaDecimalLocale {
 public:
  // Builds de_DE from the system's locale sources into a temporary directory and points LOCPATH
  // there. on_ is true only if localedef succeeded and setlocale accepted the name.
  CommaDecimalLocale() {
    platform::ProcessSpec spec;
    spec.argv = {"localedef", "-i", "de_DE", "-f", "UTF-8", (dir_ / "de_DE.UTF-8").string()};
    const auto made = platform::run_process(spec);
    const char* path = std::getenv("LOCPATH");
    if (path) old_path_ = path;
    ::setenv("LOCPATH", dir_.path().c_str(), 1);
    on_ = made && made->success() && std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  }
  // Puts LC_NUMERIC back to "C" and restores or removes LOCPATH, so later tests are unaffected.
  ~CommaDecimalLocale() {
    std::setlocale(LC_NUMERIC, "C");
    if (old_path_) ::setenv("LOCPATH", old_path_->c_str(), 1);
    else ::unsetenv("LOCPATH");
  }
  // Also confirms that the active locale really writes a comma.
  bool on() const { return on_ && std::localeconv()->decimal_point == std::string_view(","); }

 private:
  testing::TempDir dir_;
  std::optional<std::string> old_path_;
  bool on_ = false;
};

// Scores are written as the shortest text that reads back as the same float, "1.0" rather than
// "1", and NaN or infinity as null. Both the Json conversion and the JsonWriter path are checked.
TEST(RecallMemories, ScoresAreWrittenAsTheShortestFloatText) {
  const struct {
    float score;
    std::string json;
  } cases[] = {{0.70710677f, R"("score":0.70710677)"}, {0.5f, R"("score":0.5)"}, {1.0f, R"("score":1.0)"},
               {std::nanf(""), R"("score":null)"}, {INFINITY, R"("score":null)"}};
  const auto check = [&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.json);
      const Json j = MemoryHit{"i", "k", "t", "c", c.score};
      EXPECT_NE(j.dump().find(c.json), std::string::npos) << j.dump();
      JsonWriter w;
      write_json(w, std::vector<MemoryHit>{MemoryHit{"i", "k", "t", "c", c.score}});
      const std::string written = w.take();
      EXPECT_NE(written.find(c.json), std::string::npos) << written;
    }
  };
  // The same checks run in the C locale and, where available, again under a comma locale; the
  // output must not change.
  check();
  {
    CommaDecimalLocale comma;
    if (comma.on()) {
      SCOPED_TRACE("with a decimal comma");
      check();
    }
  }
  // With no score, the "score" key is left out entirely rather than written as null.
  EXPECT_EQ(Json(MemoryHit{"i", "k", "t", "c", std::nullopt}).dump(),
            R"({"id":"i","kind":"k","text":"t","created_at":"c"})");
}

TEST(MemoryRecallBlock, OneLinePerHitWithTheDate) {
  // No hits give an empty string, not a header with nothing under it.
  EXPECT_EQ(memory_recall_block({}), "");
  // The text is trimmed and the timestamp shows as its date part; "no-date", which is not a
  // timestamp, appears unchanged.
  const std::string block = memory_recall_block(
      {{"1", "decision", "  We use Riverpod\n", "2024-03-05T10:00:00+00:00", 0.9f}, {"2", "task", "x", "no-date", 0.2f}});
  EXPECT_TRUE(block.starts_with("\n\n====\n\nPROJECT MEMORY (recall)\n\nThese are relevant facts"));
  EXPECT_TRUE(block.ends_with("reconcile it explicitly.\n\n- [decision] We use Riverpod (2024-03-05)\n- [task] x (no-date)\n"))
      << block;
}

// The clock is pinned one second apart per row so created_at orders them, then unpinned. The
// listing comes back newest first (m2) and without scores. A limit of 1 gives one row, 0 gives an
// empty array, and null gives all.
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
  // Deleting an unknown id returns null just as a real delete does.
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
  // An empty key and a non-loopback default base mean local vectors; both settings are also
  // cleared.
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
  // The stored text keeps four words (use, riverpod, for, state; "We" is too short) and the query
  // keeps two, both shared, so the score is 2/(2·√2) = 0.70710677.
  EXPECT_EQ(r.value[0].dump().substr(r.value[0].dump().find("\"score\"")), R"("score":0.70710677})");
  const auto rows = local.call("memory_list", {{"projectPath", "/p"}}).value;
  ASSERT_EQ(rows.size(), 1u);

  // A key written into a memory by hand is no more kept, nor recalled into a task, than one a task
  // leaves behind; a vault placeholder stays.
  const std::string token = "sk-proj-" + std::string(40, 'Q');
  // Text added by hand is masked the same way: the token is masked and the placeholder is kept.
  r = local.call("memory_add", {{"projectPath", "/p"}, {"kind", "note"},
                                {"text", "Staging uses " + token + "\nSTRIPE_KEY={{vault:STRIPE_KEY}}"}});
  ASSERT_TRUE(r.ok) << r.value.dump();
  // The newest row comes first, so index 0 is the note just added.
  EXPECT_EQ(local.call("memory_list", {{"projectPath", "/p"}}).value[0]["text"],
            "Staging uses [redacted]\nSTRIPE_KEY={{vault:STRIPE_KEY}}");
}

}  // namespace
}  // namespace zorv::memory
