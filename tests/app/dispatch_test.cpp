/*
 * Checks how Dispatcher and dispatch_command route invokes through a CommandTable: unknown names,
 * argument extraction and its rejection texts, optional and extra keys, asynchronous replies, the
 * order of synchronous commands, and a poisoned database lock. Probe registers one synchronous
 * command whose body counts its runs and records every argument it read. dispatch_now sends one
 * invoke through a fresh Dispatcher and waits for its reply. Other tests go through
 * AppFixture::call against the program's real commands and then check the settings and chats left
 * behind.
 */
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "app/chats.h"
#include "store/settings.h"
#include "support/app_fixture.h"

namespace zorv {
namespace {

using namespace std::chrono_literals;
using testing::AppFixture;

// A table with one probe command that records what it was given.
struct Probe {
  // Atomic because the body may run on a dispatcher thread while the test reads the count.
  std::atomic_int runs{0};
  Json last;
  CommandTable table;

  Probe() {
    table.add("probe_args", Mode::Sync,
              {text_arg("name"), bool_arg("flag"), int_arg("count"), opt_text_arg("note"), opt_bool_arg("stageAll"),
               opt_int_arg("limit")},
              [this](AppContext&, const Args& a) {
                ++runs;
                // Maps an absent optional to JSON null, so last always has six positions in
                // declaration order.
                auto opt = [](auto v) { return v ? Json(*v) : Json(nullptr); };
                last = Json::array({a.text("name"), a.flag("flag"), a.int32("count"), opt(a.opt_text("note")),
                                    opt(a.opt_flag("stageAll")), opt(a.opt_int32("limit"))});
                return Reply::resolve(nullptr);
              });
  }
};

// Throws when no reply comes within 10 s, so a hung dispatch fails the test instead of blocking
// it.
Reply dispatch_now(AppFixture& app, const CommandTable& table, std::string name, Json payload, bool bytes = false) {
  Dispatcher d(app.ctx(), table);
  Invoke inv;
  inv.name = std::move(name);
  inv.payload = std::move(payload);
  inv.bytes_payload = bytes;
  auto r = testing::submit_and_wait(d, std::move(inv), 10s);
  if (!r) throw std::runtime_error("no reply");
  return *r;
}

TEST(Dispatch, UnknownNamesAreRejectedWithoutRunningAnything) {
  AppFixture app;
  Probe probe;
  // Names differing by case, surrounding spaces, one missing or extra character, unrelated words,
  // or empty.
  const std::string names[] = {"Probe_args", "PROBE_ARGS", " probe_args", "probe_args ", "probe_arg",
                               "probe_argss", "probe", "abcdef", "abcdefghijklmnopqrstuvwx", ""};
  for (const auto& name : names) {
    const Reply r = dispatch_now(app, probe.table, name, {{"name", "x"}, {"flag", true}, {"count", 1}});
    EXPECT_FALSE(r.ok) << name;
    // The "not found" reply comes from the Dispatcher, since dispatch_command below answers
    // nothing.
    EXPECT_EQ(r.value, Json("Command " + name + " not found"));
    // dispatch_command itself drops the invoke unanswered.
    bool answered = false;
    // Fields in order: name, payload, whether the payload is raw bytes, and the reply callback.
    Invoke inv{name, Json::object(), false, [&](Reply) { answered = true; }};
    EXPECT_FALSE(dispatch_command(app.ctx(), probe.table, std::move(inv)));
    EXPECT_FALSE(answered);
  }
  EXPECT_EQ(probe.runs.load(), 0);
  // The real table matches names case-sensitively too.
  EXPECT_EQ(app.call("get_Settings").value, Json("Command get_Settings not found"));
}

TEST(Dispatch, ArgumentRejectionTexts) {
  AppFixture app;
  Probe probe;
  const Json good = {{"name", "n"}, {"flag", true}, {"count", 7}};
  auto with = [&](const char* key, Json v) {
    Json j = good;
    j[key] = std::move(v);
    return j;
  };
  auto without = [&](const char* key) {
    Json j = good;
    j.erase(key);
    return j;
  };
  // Every text names the first bad key in declaration order. Payloads that are not objects report
  // the first declared key as missing; 2147483648 and -2147483649 lie one past the i32 range; a
  // float is refused even when whole, as with 2.0.
  const std::string pre = "invalid args `";
  const struct {
    Json payload;
    std::string text;
  } cases[] = {
      {Json::object(), pre + "name` for command `probe_args`: command probe_args missing required key name"},
      {Json::array({"n", true, 7}), pre + "name` for command `probe_args`: command probe_args missing required key name"},
      {Json("text"), pre + "name` for command `probe_args`: command probe_args missing required key name"},
      {without("count"), pre + "count` for command `probe_args`: command probe_args missing required key count"},
      {with("name", 5), pre + "name` for command `probe_args`: invalid type: integer `5`, expected a string"},
      {with("name", nullptr), pre + "name` for command `probe_args`: invalid type: null, expected a string"},
      {with("name", Json::array()), pre + "name` for command `probe_args`: invalid type: sequence, expected a string"},
      {with("name", Json::object()), pre + "name` for command `probe_args`: invalid type: map, expected a string"},
      {with("flag", "yes"), pre + "flag` for command `probe_args`: invalid type: string \"yes\", expected a boolean"},
      {with("flag", 1), pre + "flag` for command `probe_args`: invalid type: integer `1`, expected a boolean"},
      {with("flag", nullptr), pre + "flag` for command `probe_args`: invalid type: null, expected a boolean"},
      {with("count", 1.5), pre + "count` for command `probe_args`: invalid type: floating point `1.5`, expected i32"},
      {with("count", 2.0), pre + "count` for command `probe_args`: invalid type: floating point `2.0`, expected i32"},
      {with("count", "3"), pre + "count` for command `probe_args`: invalid type: string \"3\", expected i32"},
      {with("count", 2147483648LL), pre + "count` for command `probe_args`: invalid value: integer `2147483648`, expected i32"},
      {with("count", Json::parse("3000000000")), pre + "count` for command `probe_args`: invalid value: integer `3000000000`, expected i32"},
      {with("count", -2147483649LL), pre + "count` for command `probe_args`: invalid value: integer `-2147483649`, expected i32"},
      {with("count", true), pre + "count` for command `probe_args`: invalid type: boolean `true`, expected i32"},
      {with("note", 3), pre + "note` for command `probe_args`: invalid type: integer `3`, expected a string"},
      {with("stageAll", "true"), pre + "stageAll` for command `probe_args`: invalid type: string \"true\", expected a boolean"},
      {with("limit", 1e10), pre + "limit` for command `probe_args`: invalid type: floating point `10000000000.0`, expected i32"},
      {with("note", "a\"b\\c\n"), ""},  // accepted: the text check is on type only
  };
  for (const auto& c : cases) {
    const Reply r = dispatch_now(app, probe.table, "probe_args", c.payload);
    if (c.text.empty()) {
      EXPECT_TRUE(r.ok) << c.payload.dump();
      continue;
    }
    EXPECT_FALSE(r.ok) << c.payload.dump();
    EXPECT_EQ(r.value, Json(c.text)) << c.payload.dump();
  }
  // Only the one accepted payload reached the body.
  EXPECT_EQ(probe.runs.load(), 1);

  // The first failing argument in declaration order is the one reported.
  EXPECT_EQ(dispatch_now(app, probe.table, "probe_args", {{"flag", "x"}, {"count", "y"}}).value,
            Json(pre + "name` for command `probe_args`: command probe_args missing required key name"));
  // A raw byte payload is refused for every kind, optional ones too.
  EXPECT_EQ(dispatch_now(app, probe.table, "probe_args", good, true).value,
            Json(pre + "name` for command `probe_args`: command probe_args expected a value for key name but the "
                       "IPC call used a bytes payload"));
  // String values are quoted with their escapes.
  EXPECT_EQ(dispatch_now(app, probe.table, "probe_args", with("flag", "a\"b\\\n\x01")).value,
            Json(pre + "flag` for command `probe_args`: invalid type: string \"a\\\"b\\\\\\n\\u{1}\", expected a boolean"));
}

TEST(Dispatch, OptionalArgumentsAndExtraKeys) {
  AppFixture app;
  Probe probe;
  const struct {
    Json payload;
    Json seen;
  } cases[] = {
      {{{"name", "n"}, {"flag", false}, {"count", -2147483648LL}}, Json::array({"n", false, -2147483648LL, nullptr, nullptr, nullptr})},
      {{{"name", ""}, {"flag", true}, {"count", 2147483647}, {"note", nullptr}, {"stageAll", nullptr}, {"limit", nullptr}},
       Json::array({"", true, 2147483647, nullptr, nullptr, nullptr})},
      {{{"name", "n"}, {"flag", true}, {"count", 0}, {"note", "x"}, {"stageAll", false}, {"limit", -1},
        {"extra", {{"deep", 1}}}, {"project_path", 5}},
       Json::array({"n", true, 0, "x", false, -1})},
  };
  for (const auto& c : cases) {
    const Reply r = dispatch_now(app, probe.table, "probe_args", c.payload);
    ASSERT_TRUE(r.ok) << c.payload.dump() << " " << r.value.dump();
    EXPECT_EQ(probe.last, c.seen);
  }
}

TEST(Dispatch, FailedExtractionHasNoSideEffect) {
  AppFixture app;
  const Json before = app.call("get_settings").value;
  const struct {
    const char* cmd;
    Json args;
  } cases[] = {
      {"set_setting", {{"key", "ai.model"}}},
      {"set_setting", {{"key", "ai.model"}, {"value", 5}}},
      {"set_setting", {{"key", nullptr}, {"value", "x"}}},
      {"chat_save", {{"id", "c"}, {"projectPath", "/p"}, {"blocks", "[]"}}},
      {"chat_save", {{"id", "c"}, {"projectPath", "/p"}, {"title", "t"}, {"blocks", Json::array()}}},
      {"chat_delete", {{"chatId", "c"}}},
  };
  // A saved chat that every failing call must leave in place.
  ASSERT_TRUE(app.call("chat_save", {{"id", "keep"}, {"projectPath", "/p"}, {"title", "t"}, {"blocks", "[]"}}).ok);
  for (const auto& c : cases) {
    const Reply r = app.call(c.cmd, c.args);
    EXPECT_FALSE(r.ok) << c.cmd << c.args.dump();
    EXPECT_TRUE(r.value.is_string()) << r.value.dump();
  }
  EXPECT_EQ(app.call("get_settings").value, before);
  EXPECT_EQ(app.call("chats_list", {{"projectPath", "/p"}}).value.size(), 1u);
  // Chat "c" was never saved, since each chat_save above failed extraction.
  EXPECT_TRUE(app.call("chat_get", {{"id", "c"}}).value.is_null());
}

TEST(Dispatch, AsyncCommandAnswersFromItsOwnThreadAfterDispatchReturned) {
  AppFixture app;
  CommandTable table;
  std::latch go(1);
  std::thread::id body_thread;
  table.add("async_probe", Mode::Async, {text_arg("name")}, [&](AppContext&, const Args& a) {
    // The body blocks on the latch, so dispatch_command must return before any reply exists.
    go.wait();
    body_thread = std::this_thread::get_id();
    return Reply::resolve("hello " + a.text("name"));
  });
  struct Slot {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Reply> replies;
    std::thread::id thread;
  };
  // Shared and captured by value so the callback keeps it alive whichever thread runs it.
  auto slot = std::make_shared<Slot>();
  auto invoke = [&](Json payload) {
    return Invoke{"async_probe", std::move(payload), false, [slot](Reply r) {
                    std::lock_guard l(slot->m);
                    slot->replies.push_back(std::move(r));
                    slot->thread = std::this_thread::get_id();
                    slot->cv.notify_all();
                  }};
  };
  ASSERT_TRUE(dispatch_command(app.ctx(), table, invoke({{"name", "you"}})));
  {
    std::lock_guard l(slot->m);
    EXPECT_TRUE(slot->replies.empty());  // the body is still waiting
  }
  go.count_down();
  // An extraction failure is also answered by the task, after dispatch returned true.
  ASSERT_TRUE(dispatch_command(app.ctx(), table, invoke(Json::object())));
  std::unique_lock l(slot->m);
  ASSERT_TRUE(slot->cv.wait_for(l, 10s, [&] { return slot->replies.size() == 2; }));
  // Both the reply and the body ran off the test's thread.
  EXPECT_NE(slot->thread, std::this_thread::get_id());
  EXPECT_NE(body_thread, std::this_thread::get_id());
  l.unlock();
  // Waits for the tasks to finish before the table, latch and other locals they use go out of
  // scope.
  EXPECT_TRUE(app.ctx().runtime.wait_idle(10s));
  std::set<std::string> got;
  // A set, because the order of the two replies is not fixed.
  for (const auto& r : slot->replies) got.insert(r.value.get<std::string>());
  EXPECT_EQ(got, (std::set<std::string>{
                     "hello you",
                     "invalid args `name` for command `async_probe`: command async_probe missing required key name"}));
}

TEST(Dispatch, SynchronousCommandsRunOneAtATimeInArrivalOrder) {
  AppFixture app;
  CommandTable table;
  std::vector<int> order;
  std::atomic_int inside{0}, most{0};
  table.add("sync_probe", Mode::Sync, {int_arg("n")}, [&](AppContext&, const Args& a) {
    // inside counts bodies running at once and most keeps the highest count; the sleep gives
    // overlapping bodies time to show.
    most = std::max(most.load(), ++inside);
    std::this_thread::sleep_for(1ms);
    order.push_back(a.int32("n"));
    --inside;
    return Reply::resolve(nullptr);
  });
  std::latch all(20);
  {
    // The Dispatcher is scoped so it is destroyed only after all twenty replies arrived.
    Dispatcher d(app.ctx(), table);
    for (int i = 0; i < 20; ++i)
      d.submit(Invoke{"sync_probe", {{"n", i}}, false, [&](Reply) { all.count_down(); }});
    all.wait();
  }
  std::vector<int> expected(20);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(order, expected);
  EXPECT_EQ(most.load(), 1);
}

TEST(Dispatch, PoisonedDatabaseLockRejectsAndWritesNothing) {
  AppFixture app;
  testing::poison_db_lock(app.ctx().state);
  const Json poisoned = {{"message", "db lock poisoned"}};
  const struct {
    const char* cmd;
    Json args;
  } cases[] = {
      {"get_settings", Json::object()},
      {"set_setting", {{"key", "ai.model"}, {"value", "x"}}},
      {"chat_save", {{"id", "c"}, {"projectPath", "/p"}, {"title", "t"}, {"blocks", "[]"}}},
      {"chats_list", {{"projectPath", "/p"}}},
      {"chat_get", {{"id", "c"}}},
      {"chat_delete", {{"id", "c"}}},
  };
  for (const auto& c : cases) {
    const Reply r = app.call(c.cmd, c.args);
    EXPECT_FALSE(r.ok) << c.cmd;
    EXPECT_EQ(r.value, poisoned) << c.cmd;
  }
  EXPECT_EQ(get_setting(app.ctx().state, "ai.model").error(), AppError::message("db lock poisoned"));
  // With settings unreadable, the key falls back to the deployment's default provider key.
  EXPECT_EQ(resolve_api_key(app.ctx().state, app.ctx().deployment), testing::test_deployment().default_provider_key);

  // Nothing reached the file.
  auto db = Db::open(app.data_dir() / "zorv.db");
  ASSERT_TRUE(db);
  auto st = db->prepare("SELECT (SELECT value FROM settings WHERE key = 'ai.model'), (SELECT count(*) FROM chats)");
  ASSERT_TRUE(st && *st->step());
  EXPECT_EQ(st->column_text(0), "zorv-k2");
  EXPECT_EQ(st->column_int64(1), 0);
}

}  // namespace
}  // namespace zorv
