// Test execution against the fake flutter, adb and emulator: counts and failure records, the
// generated files on disk only while `flutter test` runs, the launch check with its log, and the
// device acquisition.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>
#include <thread>

#include "platform/paths.h"
#include "platform/process.h"
#include "support/escape_sandbox.h"
#include "test_agent/executor.h"
#include "test_agent_fixture.h"
#include "test_paths.h"

namespace zorv::test_agent {
namespace {

using testing::RecordingSink;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// One changed service file at High risk. The strategy makes three tests from it that share one
// path, and the tests below rely on that count and on tests[2] and tests.back().
std::vector<GeneratedTest> auth_service_tests() {
  ImpactReport r;
  r.changed_files.push_back({"lib/services/auth_service.dart", "service", 3, 0});
  r.risk_level = RiskLevel::High;
  return generate_tests(build_test_strategy(r), "shop_app");
}

// Member order matters: project, events and records are built from members declared above them.
// Every Harness has its own project, data folder and fake machine, and all events go under the run
// id "run-1".
struct Harness {
  FakeMachine machine;
  TempDir project_dir;
  fs::path project = project_dir.path();
  RecordingSink sink;
  RunEvents events{sink, "run-1"};
  platform::CancelFlag cancel = platform::new_cancel_flag();
  TestAgentOptions options = quick_options();
  TempDir data;
  fs::path records = data.path() / kTestRecordFolder;

  Harness() { write_flutter_project(project); }
  Result<TestRunResult> execute(const std::vector<GeneratedTest>& tests, std::optional<std::string> device = {}) {
    return run_test_execution(events, project, tests, device, cancel, options, records);
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    // Just the message of each event of run-1, in the order the events were sent.
    for (const auto& e : run_events(sink, "run-1")) out.push_back(e["message"]);
    return out;
  }
  // The files of the test folders as the fake flutter saw them at its n-th run (from 1).
  fs::path seen(int n) const { return machine.scratch() / "seen" / std::to_string(n); }
  // Every file under the project's test folders now.
  std::vector<std::string> test_files() const {
    // Missing folders are skipped instead of throwing, and sorting makes the comparisons
    // independent of iteration order.
    std::vector<std::string> out;
    for (auto dir : {"test", "integration_test"}) {
      if (!fs::exists(project / dir)) continue;
      for (const auto& e : fs::recursive_directory_iterator(project / dir))
        if (!e.is_directory()) out.push_back(fs::relative(e.path(), project).string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST(TestExecution, OutcomesOfFlutterTest) {
  const struct {
    std::string name;
    std::optional<std::string> fake;
    std::size_t tests;
    std::uint64_t passed, failed, skipped;
    std::vector<std::string> failures;  // "test_name type"
  } cases[] = {
      {"pass", "pass", 3, 3, 0, 0, {}},
      {"fail", "fail", 3, 0, 1, 0, {"test_suite code_bug"}},
      {"compile error", "compile-error", 3, 0, 1, 0, {"test_suite code_bug"}},
      {"no generated tests, failing", "fail", 0, 0, 0, 0, {"test_suite code_bug"}},
      {"no generated tests, passing", "pass", 0, 0, 0, 0, {}},
  };
  // A failing or non-compiling run records a single test_suite failure rather than one per test.
  // With no generated tests, flutter test still runs once with just "test", so a failing suite is
  // still reported while total stays 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    ScopedEnv fake("FAKE_FLUTTER_TEST", c.fake);
    auto tests = auth_service_tests();
    // Keeps the first c.tests of the three tests; 0 drops them all.
    tests.resize(c.tests);
    const auto r = h.execute(tests);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->total, c.tests);
    EXPECT_EQ(r->passed, c.passed);
    EXPECT_EQ(r->failed, c.failed);
    EXPECT_EQ(r->skipped, c.skipped);
    std::vector<std::string> failures;
    for (const auto& f : r->failures) failures.push_back(f.test_name + " " + std::string(failure_type_name(f.failure_type)));
    EXPECT_EQ(failures, c.failures);
    EXPECT_EQ(h.messages(), std::vector<std::string>{"Running unit & widget tests…"});
    const auto runs = h.machine.flutter_runs("test");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], std::vector<std::string>{"test"});
  }
}

// The tests run, and the app launched, are code the model may have written in a repair round, and
// what a failing run prints goes back to the model: the program's own secrets must not be there.
TEST(TestExecution, TheTestAndLaunchRunsDoNotSeeTheProgramsSecrets) {
  Harness h;
  TempDir bin;
  // The fake flutter prints the three variables and fails, so whatever environment it saw ends up
  // in the failure messages. If all three are empty it prints "leak:::", which marks a run that
  // saw none of them.
  write_file(bin / "flutter", "#!/bin/sh\necho \"Launching leak:$GOOGLE_CLIENT_SECRET:$MONGODB_URI:$ZORV_DEFAULT_PROVIDER_KEY\"\nexit 1\n");
  fs::permissions(bin / "flutter", fs::perms::owner_all);
  ScopedEnv path("PATH", bin.path().string() + ":" + platform::env_var("PATH").value_or(""));
  ScopedEnv secret("GOOGLE_CLIENT_SECRET", "gcs-do-not-leak");
  ScopedEnv mongo("MONGODB_URI", "mongodb://u:do-not-leak@db");
  ScopedEnv key("ZORV_DEFAULT_PROVIDER_KEY", "sk-do-not-leak");
  const auto r = h.execute(auth_service_tests(), "emulator-5554");
  ASSERT_TRUE(r) << r.error().text;
  std::vector<std::string> runs;
  for (const auto& f : r->failures) {
    EXPECT_EQ(f.error_message.find("do-not-leak"), std::string::npos) << f.test_name << ": " << f.error_message;
    if (f.error_message.find("leak:::") != std::string::npos) runs.push_back(f.test_name);
  }
  // Both the test run and the launch check must have shown that marker, in that order.
  EXPECT_EQ(runs, (std::vector<std::string>{"test_suite", "app_launch"}));
}

TEST(TestExecution, AFailingRunKeepsTheFirstFiveHundredCharactersOfItsOutput) {
  Harness h;
  ScopedEnv fake("FAKE_FLUTTER_TEST", "compile-error");
  const auto r = h.execute(auth_service_tests());
  ASSERT_TRUE(r);
  const std::string out = testing::read_file(fs::path(ZORV_SOURCE_DIR) / "tests/support/fixtures/flutter/test/compile-error.stdout");
  // The fixture must be longer than 500 characters, or the cut would not be tested.
  ASSERT_GT(out.size(), 500u);
  EXPECT_EQ(r->failures.at(0).error_message, out.substr(0, 500));
  // A suite failure points at the test folder and has no line number, and the coverage before the
  // run serializes as 0.
  EXPECT_EQ(r->failures.at(0).file_path, "test/");
  EXPECT_EQ(Json(*r)["failures"][0]["line"], nullptr);
  EXPECT_EQ(Json(*r)["coverage_before"], 0.0);
}

TEST(TestExecution, GeneratedFilesExistOnlyWhileFlutterRunsAndOwnFilesAreUntouched) {
  Harness h;
  write_file(h.project / "test/home_screen_test.dart", "// mine\n");
  auto tests = auth_service_tests();
  ImpactReport widgets;
  widgets.changed_files.push_back({"lib/screens/home_screen.dart", "widget", 0, 0});
  for (auto& t : generate_tests(build_test_strategy(widgets), "shop_app")) tests.push_back(std::move(t));
  ASSERT_EQ(tests.size(), 5u);

  const auto r = h.execute(tests);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->total, 5u);
  // While flutter ran: the developer's files, and of the three tests sharing a path only the last.
  const std::string seen_auth = testing::read_file(h.seen(1) / "test/auth_service_test.dart");
  // tests[2] is the last of the three auth tests that share a path, so it is the one whose content
  // flutter saw.
  EXPECT_EQ(seen_auth, tests[2].content);
  EXPECT_EQ(testing::read_file(h.seen(1) / "test/home_screen_test.dart"), "// mine\n");
  EXPECT_EQ(testing::read_file(h.seen(1) / "test/widget_test.dart"), "// the developer's own test\n");
  // Afterwards only the developer's files are left.
  EXPECT_EQ(h.test_files(), (std::vector<std::string>{"test/home_screen_test.dart", "test/widget_test.dart"}));
  EXPECT_EQ(testing::read_file(h.project / "test/home_screen_test.dart"), "// mine\n");
  // Nor does their record, which only a kill would leave for the next start.
  EXPECT_TRUE(!fs::exists(h.records) || fs::is_empty(h.records));
}

// A data folder that takes no record of the tests (full, read-only) does not stop them: a run of
// none of them would pass for a run of all.
TEST(TestExecution, TestsRunAlsoWhenTheirRecordCannotBeKept) {
  Harness h;
  // A plain file sits where the records folder belongs, so the record cannot be kept. The tests
  // must still be written, run and then removed.
  write_file(h.records, "not a folder\n");
  const auto tests = auth_service_tests();
  const auto r = h.execute(tests);
  ASSERT_TRUE(r);
  EXPECT_EQ(testing::read_file(h.seen(1) / "test/auth_service_test.dart"), tests.back().content);
  EXPECT_EQ(h.test_files(), (std::vector<std::string>{"test/widget_test.dart"}));
}

TEST(TestExecution, GeneratedFilesNeverGoThroughLinksOrOutOfTheProject) {
  Harness h;
  TempDir outside;
  // A link planted where a test will be written, and a test folder that leads out of the project.
  fs::create_symlink(outside / "planted.dart", h.project / "test/auth_service_test.dart");
  fs::create_symlink(outside.path(), h.project / "integration_test");
  auto tests = auth_service_tests();
  ImpactReport routes;
  routes.changed_files.push_back({"lib/router/app_router.dart", "route", 0, 0});
  for (auto& t : generate_tests(build_test_strategy(routes), "shop_app")) tests.push_back(std::move(t));

  // Execution must succeed without writing through either link, and the planted link must stay a
  // link.
  ASSERT_TRUE(h.execute(tests));
  EXPECT_FALSE(fs::exists(outside / "planted.dart"));
  EXPECT_FALSE(fs::exists(outside / "app_router_test.dart"));
  EXPECT_TRUE(fs::is_symlink(h.project / "test/auth_service_test.dart"));
}

// Whatever paths the tests carry, writing them creates nothing outside the project and leaves
// nothing behind.
TEST(TestExecution, EscapingTestPathsCreateNothingAnywhere) {
  Harness h;
  testing::EscapeSandbox box;
  write_flutter_project(box.project());
  // set_difference needs both snapshots in the same sorted order. The front() in each failure
  // message runs only when its expectation fails, so it never reads an empty vector.
  const auto before = box.snapshot();
  std::vector<GeneratedTest> tests;
  for (const auto& path : box.escaping_paths()) tests.push_back({"t", "escapes", path, "void main() {}", "x"});
  for (const auto& path : testing::EscapeSandbox::inside_paths()) tests.push_back({"t", "inside", path, "//", "x"});
  ASSERT_TRUE(run_test_execution(h.events, box.project(), tests, std::nullopt, h.cancel, h.options, h.records));
  const auto after = box.snapshot();
  // Not even the folders made for the inside paths stay.
  std::vector<std::string> added;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  EXPECT_TRUE(added.empty()) << added.front();
  std::vector<std::string> removed;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(removed));
  EXPECT_TRUE(removed.empty()) << removed.front();
}

TEST(TestExecution, FlutterMissingSkipsEverythingAsAnEnvironmentFailure) {
  Harness h;
  // PATH and HOME both point at an empty folder, so no flutter can be found by either route.
  ScopedEnv no_flutter("PATH", (h.machine.scratch() / "empty").string());
  ScopedEnv home("HOME", (h.machine.scratch() / "empty").string());
  const auto r = h.execute(auth_service_tests(), "emulator-5554");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->passed, 0u);
  EXPECT_EQ(r->failed, 0u);
  // All three tests are skipped, not failed, and two environment failures are recorded: the
  // suite's first, then the launch check's.
  EXPECT_EQ(r->skipped, 3u);
  ASSERT_EQ(r->failures.size(), 2u);
  EXPECT_EQ(r->failures[0].error_message, "Flutter not available: No such file or directory (os error 2)");
  EXPECT_EQ(r->failures[0].failure_type, FailureType::EnvironmentBug);
  // With a device the launch check still runs, and cannot start Flutter either.
  EXPECT_EQ(r->failures[1].test_name, "app_launch");
  EXPECT_EQ(r->failures[1].error_message,
            "The app failed to launch (never reached a running state). Last output:\n"
            "flutter run failed to start: No such file or directory (os error 2)");
  EXPECT_EQ(r->failures[1].failure_type, FailureType::EnvironmentBug);
  // Environment failures leave nothing repairable, and the generated files are still removed.
  EXPECT_FALSE(has_repairable_failure(*r));
  EXPECT_TRUE(h.test_files() == std::vector<std::string>{"test/widget_test.dart"});
}

TEST(TestExecution, AHangingTestRunIsCutOffAndItsGroupReaped) {
  Harness h;
  ScopedEnv fake("FAKE_FLUTTER_TEST", "hang");
  // The timeout is shortened so the hanging fake is cut off at once. The message asserted below is
  // a fixed text.
  h.options.test_timeout = 300ms;
  const auto r = h.execute(auth_service_tests());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->failed, 1u);
  ASSERT_EQ(r->failures.size(), 1u);
  EXPECT_EQ(r->failures[0].error_message, "flutter test timed out after 30 minutes");
  EXPECT_EQ(r->failures[0].failure_type, FailureType::EnvironmentBug);
  // Every child the fake machine recorded must be gone or a zombie, which shows the kill reached
  // the whole group.
  for (int pid : h.machine.child_pids()) EXPECT_TRUE(testing::wait_gone_or_zombie(pid)) << pid;
  EXPECT_EQ(h.test_files(), std::vector<std::string>{"test/widget_test.dart"});
}

TEST(TestExecution, ACancelDuringTheTestRunKillsItAndRemovesTheTests) {
  Harness h;
  ScopedEnv fake("FAKE_FLUTTER_TEST", "hang");
  // The thread cancels only once a child exists, meaning flutter test has started. The jthread
  // joins when the test body ends.
  std::jthread canceller([&] {
    while (h.machine.child_pids().empty()) std::this_thread::sleep_for(10ms);
    h.cancel->store(true);
  });
  const auto r = h.execute(auth_service_tests(), "emulator-5554");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is_cancelled());
  EXPECT_EQ(r.error().text, "Cancelled");
  for (int pid : h.machine.child_pids()) EXPECT_TRUE(testing::wait_gone_or_zombie(pid)) << pid;
  EXPECT_EQ(h.test_files(), std::vector<std::string>{"test/widget_test.dart"});
  // Although a device was given, the cancel stops the execution before the launch check.
  EXPECT_TRUE(h.machine.flutter_runs("run").empty());
}

// ---- the launch check ------------------------------------------------------------------------------

fs::path run_log() {
  // The same path the executor logs to for run-1, so a link can be planted there before the run
  // writes it.
  return fs::temp_directory_path() / ("zorv_run_" + std::to_string(platform::current_process_id()) + "_run-1.log");
}

TEST(LaunchCheck, WhatTheLogShows) {
  const struct {
    std::string name, fake_run, event;
    std::vector<std::string> failures;  // "test_name type: start of the message"
  } cases[] = {
      {"launches and exits", "launch-exits", "App launched successfully — checking layout & responsiveness…", {}},
      {"overflow", "overflow", "App launched successfully — checking layout & responsiveness…",
       {"runtime_ui code_bug: "}},
      {"silent", "silent", "App did NOT launch — handing the error to the Worker to fix.",
       {"app_launch code_bug: The app produced no output from `flutter run` — it did not start."}},
      {"compile error", "compile-error", "App did NOT launch — handing the error to the Worker to fix.",
       {"app_launch code_bug: The app failed to launch (never reached a running state). Last output:\nLaunching lib/main.dart"}},
      // An app's log line in Latin-1: the rest of the log still tells that it launched.
      {"a byte that is not UTF-8", "launch-latin1", "App launched successfully — checking layout & responsiveness…", {}},
      // Gradle's long stack trace on standard error, the tool's own verdict last.
      {"gradle failure", "gradle-fail", "App did NOT launch — handing the error to the Worker to fix.",
       {"app_launch code_bug: The app failed to launch (never reached a running state). Last output:\n"}},
  };
  // Each case runs only the launch check, with no tests, on a device. Failures are matched by
  // prefix because their messages carry log output. An app that launches and exits, and a log with
  // a non-UTF-8 byte, still count as launched.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    ScopedEnv fake("FAKE_FLUTTER_RUN", c.fake_run);
    const auto r = h.execute({}, "emulator-5554");
    ASSERT_TRUE(r);
    EXPECT_EQ(h.messages(), (std::vector<std::string>{"Running unit & widget tests…",
                                                      "Launching the app on emulator-5554 (flutter run)…", c.event}));
    ASSERT_EQ(r->failures.size(), c.failures.size());
    for (std::size_t i = 0; i < c.failures.size(); ++i) {
      const auto& f = r->failures[i];
      const std::string got = f.test_name + " " + std::string(failure_type_name(f.failure_type)) + ": " + f.error_message;
      // Only the gradle case also checks the ending: the last output kept is the tool's final
      // verdict line.
      EXPECT_TRUE(got.starts_with(c.failures[i])) << got;
      if (f.test_name == "app_launch" && c.fake_run == "gradle-fail") {
        EXPECT_TRUE(got.ends_with("Error: Gradle task assembleDebug failed with exit code 1\n")) << got;
      }
    }
    const auto runs = h.machine.flutter_runs("run");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"run", "-d", "emulator-5554", "--no-pub"}));
  }
}

TEST(LaunchCheck, TheLogIsPrivateAndAPlantedLinkIsReplacedNotFollowed) {
  Harness h;
  ScopedEnv fake("FAKE_FLUTTER_RUN", "overflow");
  TempDir elsewhere;
  write_file(elsewhere / "victim.txt", "precious\n");
  // A link to another file is planted at the log's path before the run starts.
  fs::create_symlink(elsewhere / "victim.txt", run_log());
  const auto r = h.execute({}, "emulator-5554");
  ASSERT_TRUE(r);
  // The link target keeps its content, and the log becomes a new regular file, private to the
  // owner (0600), holding the run's output.
  EXPECT_EQ(testing::read_file(elsewhere / "victim.txt"), "precious\n");
  ASSERT_FALSE(fs::is_symlink(run_log()));
  struct stat st {};
  ASSERT_EQ(::stat(run_log().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(testing::read_file(run_log()).find("A RenderFlex overflowed by 42 pixels on the right."), std::string::npos);
  ASSERT_EQ(r->failures.size(), 1u);
  EXPECT_EQ(r->failures[0].test_name, "runtime_ui");
  EXPECT_EQ(r->failures[0].file_path, "lib/");
}

TEST(LaunchCheck, AnAppThatKeepsRunningIsStoppedAfterTheWaitAndCounts) {
  Harness h;
  ScopedEnv fake("FAKE_FLUTTER_RUN", "device");  // serves until killed
  // The "device" fake keeps serving, so the check itself must stop it after the wait.
  h.options.launch_wait = 5s;  // ample for the fake to say it launched, also on a busy machine
  const auto r = h.execute({}, "emulator-5554");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->failures.empty());
  EXPECT_EQ(h.messages().back(), "App launched successfully — checking layout & responsiveness…");
  // The fake's process is gone: no `flutter run` outlives the check.
  const auto log = testing::read_file(h.machine.log());
  // The pid is the number that starts the fake's log line for the run. rfind finds the newline
  // before " argv [run]", so "4321 argv [run] …" gives 4321. On the log's first line, rfind gives
  // npos, and +1 wraps to 0.
  const int pid = std::stoi(log.substr(log.rfind('\n', log.find(" argv [run]")) + 1));
  EXPECT_TRUE(testing::wait_gone_or_zombie(pid));
}

TEST(LaunchCheck, LaunchMarkersIgnoreCase) {
  // Markers match in any letter case. A "Launching" line with blank lines, or empty output, is not
  // a launch.
  EXPECT_TRUE(app_launched("FLUTTER RUN KEY COMMANDS."));
  EXPECT_TRUE(app_launched("\u2713 BUILT build/app.apk"));
  EXPECT_TRUE(app_launched("lib/main.dart is being served at http://localhost:1234"));
  EXPECT_FALSE(app_launched("Launching lib/main.dart on emulator\n\n"));
  EXPECT_FALSE(app_launched(""));
}

// ---- device acquisition -----------------------------------------------------------------------------

TEST(DeviceAcquisition, Choices) {
  TempDir no_avds_dir;
  const struct {
    std::string name;
    bool empty_state;           // FAKE_STATE_DIR set: no device online
    std::optional<int> polls;   // the emulator comes online after this many listings
    std::chrono::milliseconds wait;  // a wait that must end with a device is generous; "never" is short
    std::vector<std::string> messages;
    std::optional<std::string> device;
  } cases[] = {
      {"running device", false, std::nullopt, 60s,
       {"Looking for a device / emulator…", "Using running Android device emulator-5554",
        "Waiting for the device to come online…", "Device emulator-5554 is ready."},
       "emulator-5554"},
      {"emulator booted", true, 3, 60s,
       {"Looking for a device / emulator…", "Booting Android emulator 'Pixel_6_API_34' (warming up…)",
        "Waiting for the device to come online…", "Device emulator-5554 is ready."},
       "emulator-5554"},
      {"never online", true, 100000, 400ms,
       {"Looking for a device / emulator…", "Booting Android emulator 'Pixel_6_API_34' (warming up…)",
        "Waiting for the device to come online…", "No device became ready — running headless tests only."},
       std::nullopt},
  };
  // Every case announces its four steps at 50, 53, 55 and 57 percent, even when no device comes.
  // The running-device case keeps the fake's default state, in which a device is online. The other
  // two start from an empty state, so an emulator must be booted.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.options.device_wait = c.wait;
    TempDir state;
    ScopedEnv dir("FAKE_STATE_DIR", c.empty_state ? std::optional<std::string>(state.path().string()) : std::nullopt);
    ScopedEnv polls("FAKE_BOOT_POLLS", c.polls ? std::optional<std::string>(std::to_string(*c.polls)) : std::nullopt);
    const auto device = acquire_device(h.events, h.cancel, h.options);
    ASSERT_TRUE(device);
    EXPECT_EQ(*device, c.device);
    EXPECT_EQ(h.messages(), c.messages);
    std::vector<int> pcts;
    for (const auto& e : run_events(h.sink, "run-1")) pcts.push_back(e["progress_pct"]);
    EXPECT_EQ(pcts, (std::vector<int>{50, 53, 55, 57}));
    if (c.empty_state) {
      // The fake emulator, started on its own, records the AVD it boots under the next free serial.
      const auto booted = state / "emulator-5554";
      // Waits up to 3000 × 10 ms, because the emulator runs on its own and may record its AVD
      // after acquire_device returns.
      for (int i = 0; i < 3000 && !fs::exists(booted); ++i) std::this_thread::sleep_for(10ms);
      EXPECT_TRUE(testing::read_file(booted).starts_with("Pixel_6_API_34 "));
      // Only one emulator may be booted: the next serial stays unused.
      EXPECT_FALSE(fs::exists(state / "emulator-5556"));
    }
  }
}

TEST(DeviceAcquisition, NothingAvailableStillWaitsThenGoesHeadless) {
  Harness h;
  h.options.device_wait = 100ms;
  TempDir state;
  ScopedEnv dir("FAKE_STATE_DIR", state.path().string());
  // No AVDs: the emulator fake is replaced by one that lists none.
  TempDir bin;
  // This emulator prints nothing and exits 0. adb is still the usual fake, and PATH holds only
  // these two.
  testing::write_fake_tool(bin.path(), "emulator", "exit 0");
  fs::create_symlink(testing::fakebin_dir() / "adb", bin / "adb");
  ScopedEnv path("PATH", bin.path().string());
  const auto device = acquire_device(h.events, h.cancel, h.options);
  ASSERT_TRUE(device);
  // Even with nothing to boot, the 100 ms wait runs before the run goes headless.
  EXPECT_EQ(*device, std::nullopt);
  EXPECT_EQ(h.messages(), (std::vector<std::string>{
                              "Looking for a device / emulator…",
                              "No emulator or simulator available — running headless unit/widget tests only",
                              "Waiting for the device to come online…",
                              "No device became ready — running headless tests only."}));
}

TEST(DeviceAcquisition, ACancelEndsTheWaitAtOnce) {
  Harness h;
  // With a 5-minute wait and 1-minute polls, only the cancel can end this quickly.
  h.options.device_wait = std::chrono::minutes(5);
  h.options.device_poll = std::chrono::minutes(1);
  TempDir state;
  ScopedEnv dir("FAKE_STATE_DIR", state.path().string());
  ScopedEnv never("FAKE_BOOT_POLLS", "1000000");  // the emulator booted from the first AVD never comes up
  std::jthread canceller([&] {
    // 55 is the percent of the waiting announcement, so the cancel lands inside the wait.
    ASSERT_TRUE(wait_pct(h.sink, "run-1", 55));
    h.cancel->store(true);
  });
  const auto device = acquire_device(h.events, h.cancel, h.options);
  ASSERT_FALSE(device);
  EXPECT_TRUE(device.error().is_cancelled());
  EXPECT_EQ(h.messages().back(), "Waiting for the device to come online…");
}

TEST(DeviceAcquisition, ACancelEndsAHangingAdbAndItsChildren) {
  Harness h;
  // The hanging fake adb writes its own pid and its child's pid, separated by a space, into this
  // file.
  const fs::path pids = h.machine.scratch() / "adb-pids";
  ScopedEnv hang("FAKE_ADB_HANG", pids.string());
  std::jthread canceller([&] {
    // Cancelled once adb hangs, well before the tool's own time-out of 30 s.
    for (int i = 0; i < 500 && testing::read_file(pids).find(' ') == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Cancels once both pids are written, or after about 5 s (500 × 10 ms) if they never are.
    h.cancel->store(true);
  });
  const auto device = acquire_device(h.events, h.cancel, h.options);
  // Joined first, so the cancel is surely stored and the pid file read below is the final one.
  canceller.join();
  ASSERT_FALSE(device);
  EXPECT_TRUE(device.error().is_cancelled());
  // No note and no wait are announced once the run is cancelled.
  EXPECT_EQ(h.messages(), std::vector<std::string>{"Looking for a device / emulator…"});
  std::istringstream in(testing::read_file(pids));
  int adb = 0, child = 0;
  // Both adb and the child it started must end, so the cancel reaches past adb itself.
  ASSERT_TRUE(in >> adb >> child);
  EXPECT_TRUE(testing::wait_gone_or_zombie(adb));
  EXPECT_TRUE(testing::wait_gone_or_zombie(child));
}

}  // namespace
}  // namespace zorv::test_agent
