// Whole runs from the UI's side: the commands through the real dispatcher, the exact event stream,
// repair rounds with the real worker against the loopback fake provider, a cancel at each wait,
// two runs on one project, and the application's teardown.
#include <gtest/gtest.h>

#include <thread>

#include <signal.h>

#include "platform/clock.h"
#include "platform/process.h"
#include "store/settings.h"
#include "support/fake_provider.h"
#include "test_agent/commands.h"
#include "test_agent/pipeline.h"
#include "test_agent_fixture.h"
#include "test_paths.h"
#include "toolchain/snapshot.h"
#include "worker/runtime.h"

namespace zorv::test_agent {
namespace {

using testing::AppFixture;
using testing::call;
using testing::complete;
using testing::FakeProvider;
using testing::FakeReply;
using testing::RecordingSink;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// "<name>\n<param>value</param>\n</name>": a tool call as the worker's model writes it.

// The application's services with another event sink.
TestAgentServices services_with_sink(AppContext& ctx, platform::EventSink& sink) {
  // Copies each of the application's worker services but swaps in the given sink. The test-agent
  // registry stays the application's, so a run started through this still shows in
  // ctx.test_agents.
  const auto w = test_agent_services(ctx).worker;
  return {{w.state, w.deployment, sink, w.workers, w.vault, w.map_builds, w.env_probe, w.runtime}, ctx.test_agents};
}

// One test's whole setup: a fake machine, a temporary Flutter project, the application and the run
// options. Tests change `options` or the environment before calling start(). Members are destroyed
// in reverse order, so the project folder and the app go before the machine.
struct AgentRun {
  // Declared first: the machine outlives the application and its tasks.
  FakeMachine machine;
  TempDir project_dir;
  // Built from project_dir, which only works because project_dir is declared above it: members are
  // initialised in declaration order.
  fs::path project = project_dir.path();
  AppFixture app;
  // Short waits and time-outs for tests. Single fields are raised to minutes where a test needs a
  // wait that only a cancel can end.
  TestAgentOptions options = quick_options();

  // Writes the Flutter project before anything starts, so every run finds a pubspec and sources to
  // analyse.
  AgentRun() {
    write_flutter_project(project);
    // A fresh environment snapshot keeps the worker's prompt from starting a background probe.
    toolchain::save_env_snapshot(app.ctx().state, {.tools = {{"Git", true, "git version 2", "/usr/bin/git"}},
                                                   .captured_at = platform::unix_now_secs()});
  }
  // Points every provider setting at the fake. ai.model stays a different name on purpose: the
  // test-agent key wins when it is not blank, so requests must carry `model`.
  void use_provider(const FakeProvider& fake, std::string model = "test-model") {
    auto& state = app.ctx().state;
    ASSERT_TRUE(put_setting(state, "ai.base_url", fake.base_url()));
    ASSERT_TRUE(put_setting(state, "ai.api_key", "sk-test"));
    ASSERT_TRUE(put_setting(state, "ai.model", "deepseek-chat"));
    ASSERT_TRUE(put_setting(state, "ai.model.test", model));
  }
  // Starts a run directly, not through the dispatcher. `where` replaces the project path. On
  // failure it records a non-fatal expectation and returns an empty id, which matches no events
  // later.
  std::string start(std::optional<std::vector<std::string>> files = std::vector<std::string>{"lib/services/auth_service.dart"},
                    std::optional<std::string> mode = std::nullopt, std::optional<fs::path> where = std::nullopt) {
    auto id = start_test_agent(test_agent_services(app.ctx()),
                               {(where ? *where : project).string(), std::move(files), std::move(mode)}, options);
    EXPECT_TRUE(id) << id.error().text;
    return id ? *id : std::string();
  }
  // Waits for the run's final event, then returns that run's events from the app sink in the order
  // they were sent.
  std::vector<Json> finish(const std::string& id) {
    EXPECT_TRUE(wait_final(app.sink(), id)) << id;
    return run_events(app.sink(), id);
  }
  // Lists every file under test/ and integration_test/ except widget_test.dart, the project's own
  // test. Anything else found is a generated test left behind. A folder that does not exist is
  // skipped, since the recursive iterator would throw on it.
  std::vector<std::string> generated_left() const {
    std::vector<std::string> out;
    for (auto dir : {"test", "integration_test"}) {
      if (!fs::exists(project / dir)) continue;
      for (const auto& e : fs::recursive_directory_iterator(project / dir))
        if (!e.is_directory() && e.path().filename() != "widget_test.dart") out.push_back(e.path().string());
    }
    return out;
  }
};

// The story a normal run tells up to the launch check, as "<progress> <message>". The percentages
// are not monotonic: generation reports 55, then the device search starts again at 50.
const std::vector<std::string> kStoryUntilExecution = {
    "5 Analyzing impact of changes…",
    "20 Risk: High — 1 files affected",
    "25 Planning test strategy…",
    "35 3 unit, 0 widget, 0 integration tests planned",
    "40 Generating tests…",
    "55 3 tests generated",
    "50 Looking for a device / emulator…",
    "53 Using running Android device emulator-5554",
    "55 Waiting for the device to come online…",
    "57 Device emulator-5554 is ready.",
    "60 Evaluating the project…",
    "61 Running unit & widget tests…",
    "63 Launching the app on emulator-5554 (flutter run)…",
    "64 App launched successfully — checking layout & responsiveness…",
};

// `a` is taken by value, so the caller's vector is untouched and the extended copy is returned.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Goes through the real dispatcher with the JSON the UI would send. With no FAKE_FLUTTER_TEST set,
// the fake flutter passes, so no repair round runs.
TEST(TestAgentRun, AWholeRunThroughTheCommandsSendsEveryEventInOrder) {
  AgentRun run;
  // Gives the coverage stage a report that names the changed file with 5 of 10 lines hit. The
  // stage's first gap must then point at that file.
  write_file(run.project / "coverage/lcov.info", "SF:lib/services/auth_service.dart\nLF:10\nLH:5\nend_of_record\n");
  const Reply reply = run.app.call(
      "test_agent_start", Json{{"projectPath", run.project.string()}, {"changedFiles", {"lib/services/auth_service.dart"}}});
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  const std::string id = reply.value.get<std::string>();
  // The id is checked only by its length: 36 characters, as in a hyphenated UUID.
  EXPECT_EQ(id.size(), 36u);
  const auto events = run.finish(id);
  EXPECT_EQ(story(events), concat(kStoryUntilExecution, {
                                                            "80 3 passed, 0 failed, 0 skipped after 0 repair round(s)",
                                                            "85 Analyzing coverage…",
                                                            "95 2 coverage gaps identified",
                                                            "100 Test pipeline complete",
                                                        }));
  // The execute phase sends four progress events (the device search) before its "started" event at
  // 60, then three more before it completes.
  std::vector<std::string> phases;
  for (const auto& e : events) phases.push_back(e["phase"].get<std::string>() + ":" + e["status"].get<std::string>());
  EXPECT_EQ(phases, (std::vector<std::string>{
                        "impact_analysis:started", "impact_analysis:completed", "strategy:started", "strategy:completed",
                        "generate:started", "generate:completed", "execute:progress", "execute:progress",
                        "execute:progress", "execute:progress", "execute:started", "execute:progress",
                        "execute:progress", "execute:progress", "execute:completed", "coverage:started",
                        "coverage:completed", "complete:completed"}));
  // Payloads only where a stage has a result; keys in their order.
  for (const auto& e : events) {
    SCOPED_TRACE(e.dump());
    const int pct = e["progress_pct"];
    // Only the four stage results carry a payload: 20 is impact, 35 strategy, 80 execution and 95
    // coverage.
    EXPECT_EQ(e.contains("payload"), pct == 20 || pct == 35 || pct == 80 || pct == 95);
    std::vector<std::string> keys;
    for (const auto& [k, v] : e.items()) keys.push_back(k);
    // The expected key order is not alphabetical, so this relies on Json keeping keys in insertion
    // order.
    std::vector<std::string> want = {"task_id", "phase", "status", "message", "progress_pct"};
    if (e.contains("payload")) want.push_back("payload");
    EXPECT_EQ(keys, want);
  }
  EXPECT_EQ(events[1]["payload"]["affected_business_logic"], Json::array({"lib/services/auth_service.dart"}));
  EXPECT_EQ(events[1]["payload"]["changed_files"][0]["lines_added"], 3);
  EXPECT_EQ(events[3]["payload"]["priority_order"], Json::array({"tc_001", "tc_002", "tc_003"}));
  // Index 14 is execute:completed, the execution result at 80. Index 16 below is
  // coverage:completed.
  const Json& result = events[14]["payload"];
  EXPECT_EQ(result["total"], 3);
  EXPECT_EQ(result["passed"], 3);
  EXPECT_TRUE(result["duration_ms"].is_number_unsigned());
  EXPECT_EQ(result["failures"], Json::array());
  EXPECT_EQ(events[16]["payload"][0]["file_path"], "lib/services/auth_service.dart");
  // The generated tests reached flutter with the project's package, and none is left behind.
  EXPECT_NE(testing::read_file(run.machine.scratch() / "seen/1/test/auth_service_test.dart")
                .find("import 'package:shop_app/services/auth_service.dart';"),
            std::string::npos);
  // Generated tests are removed once the run ends, and the run leaves the registry.
  EXPECT_TRUE(run.generated_left().empty());
  EXPECT_EQ(run.app.ctx().test_agents.size(), 0u);
  // The launch check's log went with the run.
  const auto log =
      fs::temp_directory_path() / ("zorv_run_" + std::to_string(platform::current_process_id()) + "_" + id + ".log");
  EXPECT_FALSE(fs::exists(fs::symlink_status(log)));
  // Nothing of the run is in a worker's stream: no round was needed.
  EXPECT_TRUE(run.app.sink().named("worker-event").empty());
}

// Coverage runs only when the mode is absent or exactly "full". The match is case-sensitive, and
// an empty string is not treated as absent. Without coverage, execute is the phase just before the
// final event.
TEST(TestAgentRun, OnlyModeFullAnalysesCoverage) {
  const struct {
    std::optional<std::string> mode;
    bool coverage;
  } cases[] = {{std::nullopt, true}, {"full", true}, {"quick", false}, {"Full", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode.value_or("<absent>"));
    AgentRun run;
    // A fresh AgentRun for each case, so no project state carries over from the case before.
    const auto events = run.finish(run.start(std::vector<std::string>{"lib/models/user.dart"}, c.mode));
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2]["phase"], c.coverage ? "coverage" : "execute");
    EXPECT_EQ(events.back()["message"], "Test pipeline complete");
  }
}

// Each case must fail in the dispatcher or in start_test_agent before a run is registered or any
// event is sent.
TEST(TestAgentRun, BadInputIsRefusedBeforeAnythingIsRegistered) {
  AgentRun run;
  TempDir other;
  write_file(other / "not_flutter/README.md", "x");
  // Makes pubspec.yaml a folder: the check must want a regular file, not just a name that exists.
  fs::create_directories(other / "odd/pubspec.yaml");
  const struct {
    std::string name;
    Json args;
    // Project problems come back as an object with a message. Argument type errors come back as
    // the dispatcher's plain text.
    Json error;
  } cases[] = {
      {"missing folder", {{"projectPath", (other / "nope").string()}},
       Json{{"message", "Not a Flutter project (no pubspec.yaml)"}}},
      {"no pubspec", {{"projectPath", (other / "not_flutter").string()}},
       Json{{"message", "Not a Flutter project (no pubspec.yaml)"}}},
      {"pubspec is a folder", {{"projectPath", (other / "odd").string()}},
       Json{{"message", "Not a Flutter project (no pubspec.yaml)"}}},
      {"a file as project", {{"projectPath", (run.project / "pubspec.yaml").string()}},
       Json{{"message", "Not a Flutter project (no pubspec.yaml)"}}},
      {"NUL in the path", {{"projectPath", run.project.string() + std::string(1, '\0') + "x"}},
       Json{{"message", "Not a Flutter project (no pubspec.yaml)"}}},
      {"changed files as text", {{"projectPath", run.project.string()}, {"changedFiles", "lib/a.dart"}},
       "invalid args `changedFiles` for command `test_agent_start`: invalid type: string \"lib/a.dart\", expected a sequence"},
      {"a number in the list", {{"projectPath", run.project.string()}, {"changedFiles", {"lib/a.dart", 7}}},
       "invalid args `changedFiles` for command `test_agent_start`: invalid type: integer `7`, expected a string"},
      {"mode not a text", {{"projectPath", run.project.string()}, {"mode", 1}},
       "invalid args `mode` for command `test_agent_start`: invalid type: integer `1`, expected a string"},
  };
  // All cases share one AgentRun, so the checks after the loop cover every refusal together.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply r = run.app.call("test_agent_start", c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, c.error);
  }
  EXPECT_EQ(run.app.ctx().test_agents.size(), 0u);
  EXPECT_TRUE(run.app.sink().named(kTestAgentEventName).empty());
  // An unknown task id is no error.
  const Reply cancel = run.app.call("test_agent_cancel", Json{{"taskId", "no-such-run"}});
  EXPECT_TRUE(cancel.ok);
  EXPECT_EQ(cancel.value, nullptr);
}

// Settings are read before the run is registered. A poisoned lock surfaces as the reply's message
// and leaves no entry behind.
TEST(TestAgentRun, SettingsThatCannotBeReadFailTheStart) {
  AgentRun run;
  testing::poison_db_lock(run.app.ctx().state);
  const Reply r = run.app.call("test_agent_start", Json{{"projectPath", run.project.string()}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, Json({{"message", "db lock poisoned"}}));
  EXPECT_EQ(run.app.ctx().test_agents.size(), 0u);
}

// Resolution order: ai.model.test if not blank (whitespace only counts as blank), then ai.model,
// then "deepseek-chat". The base URL is ai.base_url, or the deployment's default when that is
// empty.
TEST(TestAgentRun, ModelSettingsResolveInOrder) {
  const struct {
    std::vector<std::pair<std::string, std::string>> settings;
    std::string model, base_url;
  } cases[] = {
      {{{"ai.model.test", "t-model"}, {"ai.model", "m-model"}}, "t-model", "https://default.example"},
      {{{"ai.model.test", "  "}, {"ai.model", "m-model"}, {"ai.base_url", "http://mine"}}, "m-model", "http://mine"},
      {{{"ai.model", ""}}, "deepseek-chat", "https://default.example"},
      // The in-house model keeps its own name and server.
      {{{"ai.model", "zorv-k2"}, {"ai.base_url", "https://zorv-serve.example/v1"}}, "zorv-k2",
       "https://zorv-serve.example/v1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    AppFixture app;
    for (const auto& [k, v] : c.settings) ASSERT_TRUE(put_setting(app.ctx().state, k, v));
    // Seeded defaults would hide the fall-backs under test.
    for (auto key : {"ai.base_url", "ai.model", "ai.model.test"}) {
      bool given = false;
      for (const auto& [k, v] : c.settings) given = given || k == key;
      if (!given) {
        ASSERT_TRUE(put_setting(app.ctx().state, key, ""));
      }
    }
    // A known default URL, so the fall-back cases can expect it exactly.
    Deployment d = testing::test_deployment();
    d.default_provider_base_url = "https://default.example";
    const auto p = resolve_test_agent_settings(app.ctx().state, d);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->model, c.model);
    EXPECT_EQ(p->base_url, c.base_url);
  }
}

// ---- repair rounds with the real worker -----------------------------------------------------------

TEST(TestAgentRepair, PersistentFailuresGiveThreeRoundsAndFourExecutions) {
  // Every flutter test fails, and repair rounds stop at three. That gives the initial execution
  // plus three re-runs, four in all, with one scripted reply used per round.
  AgentRun run;
  FakeProvider fake;
  run.use_provider(fake);
  fake.push({complete("Fixed."), complete("Fixed."), complete("Fixed.")});
  ScopedEnv failing("FAKE_FLUTTER_TEST", "fail");
  const std::string id = run.start();
  const auto events = run.finish(id);

  const auto full = story(events);
  // Drops the shared opening so only the repair part of the story is compared.
  std::vector<std::string> tail(full.begin() + static_cast<long>(kStoryUntilExecution.size()), full.end());
  const std::vector<std::string> execution = {
      "61 Running unit & widget tests…",
      "63 Launching the app on emulator-5554 (flutter run)…",
      "64 App launched successfully — checking layout & responsiveness…",
  };
  std::vector<std::string> want;
  for (int r = 1; r <= 3; ++r) {
    // Each round tells the same pair: the hand-off at 65 and the worker's result at 72, followed
    // by a full re-execution.
    want.push_back("65 Asking Worker to fix 1 issue(s) — round " + std::to_string(r) + "/3");
    want.push_back("72 Worker applied fixes (round " + std::to_string(r) + ") — re-running tests");
    want.insert(want.end(), execution.begin(), execution.end());
  }
  want.push_back("80 0 passed, 1 failed, 0 skipped after 3 repair round(s)");
  want.push_back("85 Analyzing coverage…");
  // Only the start of the tail is compared, because the coverage stage goes on after "85 Analyzing
  // coverage…".
  EXPECT_EQ(std::vector<std::string>(tail.begin(), tail.begin() + static_cast<long>(want.size())), want);
  // Counts the `flutter test` invocations the fake machine recorded.
  EXPECT_EQ(run.machine.flutter_runs("test").size(), 4u);

  // Each round: a new worker task in the same chat, the hand-off naming it, its stream closed.
  std::vector<std::string> worker_ids;
  // The hand-off payload rides on the 65 event. All rounds share the chat "qa-<run id>", but each
  // round gets a new worker task.
  for (const auto& e : events) {
    if (e["progress_pct"] != 65) continue;
    const Json& h = e["payload"];
    EXPECT_EQ(h["chat_id"], "qa-" + id);
    EXPECT_EQ(h["project_path"], run.project.string());
    // worker_ids grows once per hand-off in event order, so its size plus one is the round number
    // being checked.
    EXPECT_EQ(h["instruction"], "Round " + std::to_string(worker_ids.size() + 1) +
                                    "/3: please fix 1 issue(s) I found while testing the app, then I'll re-run.");
    std::vector<std::string> keys;
    for (const auto& [k, v] : h.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"worker_task_id", "chat_id", "project_path", "instruction"}));
    worker_ids.push_back(h["worker_task_id"]);
  }
  ASSERT_EQ(worker_ids.size(), 3u);
  EXPECT_NE(worker_ids[0], worker_ids[1]);
  EXPECT_NE(worker_ids[1], worker_ids[2]);
  // Each worker task's own stream must end with exactly one "done", so no round is left open.
  for (const auto& wid : worker_ids) {
    std::vector<std::string> types;
    for (const auto& e : run.app.sink().named("worker-event"))
      if (e.payload["task_id"] == wid) types.push_back(e.payload["type"]);
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.back(), "done");
    EXPECT_EQ(std::count(types.begin(), types.end(), "done"), 1);
  }
  // The worker was asked with the run's settings and the failures of the last execution.
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 3u);
  const Json body = requests[0].json();
  EXPECT_EQ(body["model"], "test-model");
  EXPECT_EQ(requests[0].header("authorization"), "Bearer sk-test");
  // messages[1] is the user turn. It opens with the task text and lists each failure with its
  // category and the first line of the test output.
  const std::string user = body["messages"][1]["content"];
  EXPECT_TRUE(user.starts_with("<task>\nThe Test Agent ran this Flutter project and found the issues below.")) << user;
  EXPECT_NE(user.find("Issues:\n1. [CodeBug] test_suite (test/): 00:00 +0: loading"), std::string::npos) << user;
  EXPECT_TRUE(run.generated_left().empty());
}

// Marker mode ties the fake flutter's outcome to the FAKE_BUG line in the source. The first
// execution fails, and once the worker rewrites the file without that line the re-run passes.
TEST(TestAgentRepair, TheWorkerFixesTheAppAndTheTestsPassAgain) {
  AgentRun run;
  FakeProvider fake;
  run.use_provider(fake);
  write_file(run.project / "lib/services/auth_service.dart", "class AuthService {\n  // FAKE_BUG\n}\n");
  ScopedEnv marker("FAKE_FLUTTER_TEST", "marker");
  // The first reply streams a write_to_file tool call that replaces the file. The second reply
  // ends the worker's task.
  fake.push({testing::openai_stream({"Fixing.\n" + call("write_to_file", {{"path", "lib/services/auth_service.dart"},
                                                                          {"content", "class AuthService {}\n"}})}),
             complete("Fixed.")});
  // Quick mode, so the story goes straight from the result at 80 to the completion at 100.
  const auto events = run.finish(run.start(std::vector<std::string>{"lib/services/auth_service.dart"}, "quick"));
  const auto s = story(events);
  EXPECT_EQ(std::vector<std::string>(s.end() - 7, s.end()),
            (std::vector<std::string>{"65 Asking Worker to fix 1 issue(s) — round 1/3",
                                      "72 Worker applied fixes (round 1) — re-running tests",
                                      "61 Running unit & widget tests…",
                                      "63 Launching the app on emulator-5554 (flutter run)…",
                                      "64 App launched successfully — checking layout & responsiveness…",
                                      "80 3 passed, 0 failed, 0 skipped after 1 repair round(s)",
                                      "100 Test pipeline complete"}));
  // The worker's write reached the real project file.
  EXPECT_EQ(testing::read_file(run.project / "lib/services/auth_service.dart").find("FAKE_BUG"), std::string::npos);
  // Between rounds the generated tests are not on disk: the worker sees the project's own files.
  EXPECT_TRUE(run.generated_left().empty());
}

TEST(TestAgentRepair, AProviderErrorIsReportedAndTheRunGoesOn) {
  AgentRun run;
  // With every request answered 500, each round fails at 72 yet still counts as a round. The run
  // goes on to its result and completion.
  FakeProvider fake;  // no scripted reply: every request is answered 500
  run.use_provider(fake);
  ScopedEnv failing("FAKE_FLUTTER_TEST", "fail");
  const auto events = run.finish(run.start(std::vector<std::string>{"lib/services/auth_service.dart"}, "quick"));
  std::size_t errors = 0;
  for (const auto& e : events) {
    if (e["progress_pct"] != 72) continue;
    ++errors;
    EXPECT_EQ(e["status"], "error");
    EXPECT_TRUE(e["message"].get<std::string>().starts_with("Worker fix failed: Provider error (500")) << e.dump();
  }
  // One error for each of the three rounds: a failed worker round does not stop the next one.
  EXPECT_EQ(errors, 3u);
  EXPECT_EQ(events.back()["message"], "Test pipeline complete");
  EXPECT_EQ(events[events.size() - 2]["message"], "0 passed, 1 failed, 0 skipped after 3 repair round(s)");
}

TEST(TestAgentRepair, EnvironmentFailuresAloneStartNoRound) {
  AgentRun run;
  FakeProvider fake;
  run.use_provider(fake);
  // PATH here is taken to be the single sandbox folder that holds the fake flutter. Removing it
  // makes every flutter step fail for environment reasons.
  fs::remove(fs::path(std::getenv("PATH")) / "flutter");  // the sandbox's fake
  const auto events = run.finish(run.start(std::vector<std::string>{"lib/services/auth_service.dart"}, "quick"));
  const auto s = story(events);
  // The three tests are skipped, not failed. Environment failures alone send nothing to the
  // worker, so no request reaches the provider.
  EXPECT_EQ(s[s.size() - 2], "80 0 passed, 0 failed, 3 skipped after 0 repair round(s)");
  EXPECT_TRUE(fake.requests().empty());
  // Two failures, the test suite and the app launch, both sorted as environment_bug.
  const Json& failures = events[events.size() - 2]["payload"]["failures"];
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0]["failure_type"], "environment_bug");
  EXPECT_EQ(failures[1]["test_name"], "app_launch");
  EXPECT_EQ(failures[1]["failure_type"], "environment_bug");
}

// ---- cancelling -----------------------------------------------------------------------------------

// Starts a run, cancels it once `ready` holds for its events, and returns them all.
std::vector<Json> cancel_when(AgentRun& run, const std::function<bool(const std::vector<Json>&)>& ready,
                              std::optional<std::vector<std::string>> files = std::vector<std::string>{
                                  "lib/services/auth_service.dart"}) {
  // Uses AgentRun::start's default file when none is given.
  const std::string id = run.start(std::move(files));
  // Some conditions are not events (a child started, a request received): polled.
  const auto bound = std::chrono::steady_clock::now() + 20s;
  while (!ready(run_events(run.app.sink(), id)) && std::chrono::steady_clock::now() < bound)
    std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(ready(run_events(run.app.sink(), id)));
  // Cancel goes through the dispatcher, as the UI sends it.
  EXPECT_TRUE(run.app.call("test_agent_cancel", Json{{"taskId", id}}).ok);
  // finish() then waits for the Cancelled event.
  return run.finish(id);
}

// True if any event reports this progress percentage.
bool has_pct(const std::vector<Json>& events, int pct) {
  return std::any_of(events.begin(), events.end(), [&](const Json& e) { return e["progress_pct"] == pct; });
}
// True if any event has exactly this message.
bool has_message(const std::vector<Json>& events, std::string_view message) {
  return std::any_of(events.begin(), events.end(), [&](const Json& e) { return e["message"] == message; });
}

// Each case stretches one wait to minutes so that only the cancel can end it in time. The story's
// line before the final event shows where the run was stopped.
TEST(TestAgentCancel, EveryWaitEndsTheRunAtOnce) {
  const struct {
    std::string name;
    std::function<void(AgentRun&, FakeProvider&)> setup;
    std::function<bool(AgentRun&, FakeProvider&, const std::vector<Json>&)> ready;
    std::string last;  // the story's last line before the final event
  } cases[] = {
      {"device wait",
       [](AgentRun& r, FakeProvider&) {
         // A ten-minute device wait polled once a minute: the run sits inside one poll when
         // cancelled.
         r.options.device_wait = std::chrono::minutes(10);
         r.options.device_poll = std::chrono::minutes(1);
         // No device online, and the emulator booted from the first AVD never comes up. The machine
         // restores the variables set here.
         fs::create_directories(r.machine.scratch() / "state");
         setenv("FAKE_STATE_DIR", (r.machine.scratch() / "state").c_str(), 1);
         setenv("FAKE_BOOT_POLLS", "1000000", 1);
       },
       // Not at 55 alone: "3 tests generated" has it too.
       [](AgentRun&, FakeProvider&, const std::vector<Json>& e) {
         return has_message(e, "Waiting for the device to come online…");
       },
       "55 Waiting for the device to come online…"},
      {"flutter test",
       [](AgentRun& r, FakeProvider&) {
         // flutter test hangs, and its time-out is far beyond the test's length. Ready means the
         // fake machine has seen a child process start.
         r.options.test_timeout = std::chrono::minutes(30);
         setenv("FAKE_FLUTTER_TEST", "hang", 1);
       },
       [](AgentRun& r, FakeProvider&, const std::vector<Json>&) { return !r.machine.child_pids().empty(); }, "61 Running unit & widget tests…"},
      {"launch check",
       [](AgentRun& r, FakeProvider&) {
         // The launch check waits up to ten minutes. Ready needs both the 63 event and a recorded
         // `flutter run`, so the cancel hits the running launch.
         r.options.launch_wait = std::chrono::minutes(10);
         setenv("FAKE_FLUTTER_RUN", "device", 1);
       },
       [](AgentRun& r, FakeProvider&, const std::vector<Json>& e) {
         return has_pct(e, 63) && !r.machine.flutter_runs("run").empty();
       },
       "63 Launching the app on emulator-5554 (flutter run)…"},
      {"repair pause",
       [](AgentRun& r, FakeProvider& fake) {
         // Tests fail, so a repair is due. The ten-minute pause leaves the run waiting right after
         // the 65 hand-off.
         r.use_provider(fake);
         r.options.repair_pause = std::chrono::minutes(10);
         setenv("FAKE_FLUTTER_TEST", "fail", 1);
       },
       [](AgentRun&, FakeProvider&, const std::vector<Json>& e) { return has_pct(e, 65); }, "65 Asking Worker to fix 1 issue(s) — round 1/3"},
      {"worker round",
       [](AgentRun& r, FakeProvider& fake) {
         r.use_provider(fake);
         // The provider holds its reply for ten minutes. Ready needs the request to have arrived,
         // so the cancel lands while the worker waits on the provider.
         FakeReply slow = complete("Fixed.");
         slow.head_delay = std::chrono::minutes(10);
         fake.push(slow);
         setenv("FAKE_FLUTTER_TEST", "fail", 1);
       },
       [](AgentRun&, FakeProvider& fake, const std::vector<Json>& e) { return has_pct(e, 65) && !fake.requests().empty(); },
       "65 Asking Worker to fix 1 issue(s) — round 1/3"},
  };
  // Fresh run and fake per case. Variables set with setenv in a setup are restored by the machine,
  // not by ScopedEnv.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AgentRun run;
    FakeProvider fake;
    c.setup(run, fake);
    const auto events = cancel_when(run, [&](const std::vector<Json>& e) { return c.ready(run, fake, e); });
    const auto s = story(events);
    ASSERT_GE(s.size(), 2u);
    EXPECT_EQ(s[s.size() - 2], c.last);
    EXPECT_EQ(events.back()["phase"], "error");
    EXPECT_EQ(events.back()["status"], "error");
    EXPECT_EQ(events.back()["message"], "Cancelled");
    EXPECT_EQ(events.back()["progress_pct"], 0);
    // Every child the fake machine saw must be ended or a zombie: the cancel also stops running
    // processes.
    for (int pid : run.machine.child_pids()) EXPECT_TRUE(testing::wait_gone_or_zombie(pid)) << pid;
    EXPECT_TRUE(run.generated_left().empty());
    EXPECT_EQ(run.app.ctx().test_agents.size(), 0u);
    // The worker round's cancel flag is dropped too, not only the run's registry entry.
    EXPECT_EQ(run.app.ctx().workers.cancel_flags.size(), 0u);
  }
}

TEST(TestAgentCancel, AFlagSetBeforeTheRunLetsTheImpactAnalysisReport) {
  AgentRun run;
  RecordingSink sink;
  // Calls the pipeline directly, past start and the registry, with the flag already set and its
  // own recording sink.
  TestRunInputs in{"run-x", run.project.string(), std::vector<std::string>{"lib/main.dart"}, "full", {}, platform::new_cancel_flag()};
  in.cancel->store(true);
  const auto r = run_test_pipeline(services_with_sink(run.app.ctx(), sink), in, run.options);
  ASSERT_FALSE(r);
  EXPECT_EQ(app_error_display(r.error()), "Cancelled");
  // The impact analysis still sends both its events before the flag is seen. The run then fails
  // with "Cancelled" and nothing after 20.
  EXPECT_EQ(story(run_events(sink, "run-x")),
            (std::vector<std::string>{"5 Analyzing impact of changes…", "20 Risk: Low — 1 files affected"}));
}

// ---- runs side by side -----------------------------------------------------------------------------

TEST(TestAgentRuns, TwoRunsOnOneProjectTakeTurns) {
  AgentRun run;
  // Each run's first flutter test hangs until the 5-second time-out below, so the two runs overlap
  // in time.
  ScopedEnv slow("FAKE_FLUTTER_TEST", "hang");
  // Each run's first execution holds the project this long: ample for the fake flutter to note the tests
  // it sees, also on a busy machine.
  run.options.test_timeout = 5s;
  // Different files make each run's generated test name distinct, auth_service versus home_screen.
  const std::string a = run.start(std::vector<std::string>{"lib/services/auth_service.dart"}, "quick");
  const std::string b = run.start(std::vector<std::string>{"lib/screens/home_screen.dart"}, "quick");
  ASSERT_NE(a, b);
  const auto ea = run.finish(a);
  const auto eb = run.finish(b);
  // Each flutter run saw one run's tests only: the other's were neither written nor deleted under it.
  const auto seen = run.machine.scratch() / "seen";
  // Exactly one of the two names is in each of the first two invocations' snapshots, so the runs
  // took the project one at a time.
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const bool auth = fs::exists(seen / std::to_string(n) / "test/auth_service_test.dart");
    const bool home = fs::exists(seen / std::to_string(n) / "test/home_screen_test.dart");
    EXPECT_NE(auth, home);
  }
  // Each run's events carry only its own id.
  for (const auto& e : ea) EXPECT_EQ(e["task_id"], a);
  for (const auto& e : eb) EXPECT_EQ(e["task_id"], b);
  EXPECT_EQ(ea.back()["message"], "Test pipeline complete");
  EXPECT_EQ(eb.back()["message"], "Test pipeline complete");
  EXPECT_TRUE(run.generated_left().empty());
}

TEST(TestAgentRuns, AGuardedFaultEndsTheRunLikeAnError) {
  // A sink that fails once, on the generation event: a fault in the middle of the pipeline.
  class FaultySink final : public platform::EventSink {
   public:
    // value() falls back to an empty string for payloads without a message. exchange() makes the
    // throw happen on the first matching event only.
    void emit(std::string_view name, const Json& payload) override {
      if (payload.value("message", "") == "Generating tests…" && !thrown_.exchange(true))
        throw std::runtime_error("boom");
      // Every event but the one that threw is recorded, including the final error event.
      inner.emit(name, payload);
    }
    RecordingSink inner;

   private:
    // Atomic because emit is called from the run's thread while the test thread reads nothing but
    // `inner`.
    std::atomic_bool thrown_{false};
  };
  AgentRun run;
  FaultySink sink;
  auto id = start_test_agent(services_with_sink(run.app.ctx(), sink),
                             {run.project.string(), std::vector<std::string>{"lib/main.dart"}, std::nullopt}, run.options);
  ASSERT_TRUE(id);
  ASSERT_TRUE(wait_final(sink.inner, *id));
  const auto events = run_events(sink.inner, *id);
  EXPECT_EQ(events.back()["phase"], "error");
  // The exception escapes from the pipeline's own emit call, and the run still ends with the
  // guarded-fault error and leaves the registry.
  EXPECT_EQ(events.back()["message"], "Internal agent error (panic) — please retry. This has been guarded.");
  EXPECT_EQ(run.app.ctx().test_agents.size(), 0u);
}

TEST(TestAgentRuns, ClosingTheAppCancelsARunningRun) {
  // The machine and the project outlive the inner scope, so they can be checked after the app is
  // destroyed.
  FakeMachine machine;
  TempDir project;
  write_flutter_project(project.path());
  ScopedEnv hang("FAKE_FLUTTER_TEST", "hang");
  {
    // Destroying this fixture at the end of the block is the app closing while flutter test hangs.
    AppFixture app;
    const Reply r = app.call("test_agent_start", Json{{"projectPath", project.path().string()},
                                                      {"changedFiles", {"lib/services/auth_service.dart"}}});
    ASSERT_TRUE(r.ok);
    while (machine.child_pids().empty()) std::this_thread::sleep_for(10ms);
    // The app goes while `flutter test` hangs (its own time-out is 30 minutes).
  }
  // Destruction waited for the run: its children are ended and its generated test is removed.
  for (int pid : machine.child_pids()) EXPECT_TRUE(testing::wait_gone_or_zombie(pid)) << pid;
  EXPECT_FALSE(fs::exists(project / "test/auth_service_test.dart"));
}

// The program ends without joining its tasks once the window closes (stop_for_exit, then _Exit): a
// run's `flutter test` and the tests it wrote must be gone by the time stop_for_exit returns.
TEST(TestAgentRuns, TheProgramsExitStopsARunningRunFirst) {
  FakeMachine machine;
  TempDir project;
  write_flutter_project(project.path());
  ScopedEnv hang("FAKE_FLUTTER_TEST", "hang");
  AppFixture app;
  const Reply r = app.call("test_agent_start", Json{{"projectPath", project.path().string()},
                                                    {"changedFiles", {"lib/services/auth_service.dart"}}});
  ASSERT_TRUE(r.ok);
  while (machine.child_pids().empty()) std::this_thread::sleep_for(10ms);
  // Bounded at 60 seconds. When it returns, the run's children and files must already be gone.
  app.ctx().stop_for_exit(60s);
  // Checked without waiting, unlike the other tests: stop_for_exit itself must have finished them.
  for (int pid : machine.child_pids()) EXPECT_TRUE(testing::process_gone_or_zombie(pid)) << pid;
  EXPECT_FALSE(fs::exists(project / "test/auth_service_test.dart")) << "a generated test was left in the project";
  EXPECT_EQ(app.ctx().test_agents.size(), 0u);
}

// The program killed while `flutter test` runs: nothing removed the generated tests, and later runs
// and the developer would take them for the project's own. The next start removes them, but not a
// generated file the developer changed since, nor anything of the developer's.
TEST(TestAgentRuns, TheStartAfterAKillRemovesTheTestsTheKilledProgramWrote) {
  FakeMachine machine;
  TempDir project, data;
  write_flutter_project(project.path());
  write_file(project / "lib/screens/home_screen.dart", "class HomeScreen {}\n");
  ScopedEnv hang("FAKE_FLUTTER_TEST", "hang");
  const Deployment d = testing::test_deployment();
  // The spawned programs get the deployment's in-house key and URL through their environment.
  ScopedEnv key("ZORV_INHOUSE_API_KEY", d.inhouse_api_key), base("ZORV_INHOUSE_BASE_URL", d.inhouse_base_url);
  // Both spawned programs share one data folder, so the second one sees the records the killed one
  // left there.
  const auto program = [&](std::vector<std::string> args) {
    platform::ProcessSpec spec;
    spec.argv = {ZORV_INVOKE_BIN, "--data-dir", data.path().string()};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    auto child = platform::Child::spawn(spec);
    EXPECT_TRUE(child);
    return std::move(*child);
  };
  const Json request{{"projectPath", project.path().string()},
                     {"changedFiles", {"lib/services/auth_service.dart", "lib/screens/home_screen.dart"}}};
  // --wait keeps the program alive while the run's flutter test hangs. Both changed files give two
  // generated tests.
  auto killed = program({"--wait", "600", "test_agent_start", request.dump()});
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (machine.child_pids().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(machine.child_pids().empty()) << "flutter test never started";
  // Both files were written by the killed program. One of them is edited below to stand for the
  // developer's change.
  const fs::path generated = project / "test/auth_service_test.dart", changed = project / "test/home_screen_test.dart";
  ASSERT_TRUE(fs::exists(generated));
  ASSERT_TRUE(fs::exists(changed));
  ::kill(killed.pid(), SIGKILL);
  ASSERT_TRUE(killed.wait(60s));
  // The appended line makes this file differ from what was generated, so it must survive the
  // cleanup.
  write_file(changed, testing::read_file(changed) + "// the developer's line\n");

  // An unrelated command. Startup alone must clear what the killed program left.
  auto again = program({"get_settings"});
  ASSERT_TRUE(again.wait(60s));
  // The killed program's flutter test child must not stay behind either.
  for (int pid : machine.child_pids()) EXPECT_TRUE(testing::wait_gone_or_zombie(pid)) << pid;
  // The unchanged generated test is removed. The changed one and the project's own
  // widget_test.dart stay.
  EXPECT_FALSE(fs::exists(generated)) << "a generated test of the killed program stayed in the project";
  EXPECT_TRUE(fs::exists(changed));
  EXPECT_EQ(testing::read_file(project / "test/widget_test.dart"), "// the developer's own test\n");
  // Every record of the killed run is cleared, including the one for the file that was kept.
  EXPECT_TRUE(fs::is_empty(data / kTestRecordFolder));
}

}  // namespace
}  // namespace zorv::test_agent
