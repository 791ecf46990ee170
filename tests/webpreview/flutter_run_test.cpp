// Flutter runs against the fake flutter of tests/support/fakebin, which replays the tool's own output:
// the arguments it gets, when a start answers, the event stream, hot restart, the renderer retry, and
// that no process of a run outlives its stop, its replacement by a new start or the app.
#include "webpreview/flutter_run.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <latch>
#include <sstream>
#include <thread>

#include "support/app_fixture.h"
#include "support/fake_tools.h"
#include "support/temp_dir.h"
#include "toolchain/lookups.h"
#include "webpreview/run_output.h"
#include "test_paths.h"

namespace zorv::webpreview {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScopedEnv;

// kFakeBin goes first on PATH, so "flutter" resolves to the fake script. kFixtures holds the
// .stdout and .stderr files that the fake replays for each scenario.
const std::string kFakeBin = ZORV_SOURCE_DIR "/tests/support/fakebin";
const std::string kFixtures = ZORV_SOURCE_DIR "/tests/support/fixtures/flutter/run/";

// The tests compare replies to these texts byte for byte, so a change in wording on the runtime
// side has to be made here as well.
const std::string kNotFlutterProject = "Not a Flutter project (no pubspec.yaml)";
const std::string kExitedEarly = "Flutter exited before launching — see the run log";
const std::string kNoRun = "no running web preview for this project";
const std::string kPoisoned = "runtime lock poisoned";

// Polls done every 10 ms until it returns true, and returns false once limit has passed. A
// condition that already holds returns true without sleeping.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Reaped by us: not even a zombie is left.
bool reaped(pid_t pid) { return !testing::process_state(pid).has_value(); }
// A zombie counts as not alive. A process that has exited but was not yet waited on fails both
// alive and reaped, and the two checks together tell running, unreaped and gone apart.
bool alive(pid_t pid) { return !testing::process_gone_or_zombie(pid); }

// A missing or unreadable file gives an empty vector, not an error. This lets FakeLog be queried
// before the fake has written anything.
std::vector<std::string> lines_of(const fs::path& p) {
  std::vector<std::string> out;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A fixture's lines with its placeholders filled in, as the fake prints them.
std::vector<std::string> fixture_lines(const std::string& name, const std::string& device = "") {
  // Only the first "@DEVICE@" on each line is replaced, and 8 is that placeholder's length. With
  // the default empty device the placeholder is simply removed.
  auto lines = lines_of(kFixtures + name);
  for (auto& l : lines)
    if (auto at = l.find("@DEVICE@"); at != std::string::npos) l.replace(at, 8, device);
  return lines;
}

// Fake flutters that are children of this process (a script runs under its own name); with
// `zombies`, also those that ended and were never reaped.
std::size_t fake_children(bool zombies) {
  std::size_t n = 0;
  const std::string self = std::to_string(::getpid());
  // Walks /proc and skips every entry whose name is not all digits, such as "self" or "sys".
  for (const auto& entry : fs::directory_iterator("/proc")) {
    if (entry.path().filename().string().find_first_not_of("0123456789") != std::string::npos) continue;
    const auto stat = testing::proc_stat(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    // A process can vanish between the listing and the read, so a failed read is skipped rather
    // than counted.
    if (!stat) continue;
    const std::string& all = *stat;
    // The command name lies between the first '(' and the last ')', and the state and parent pid
    // follow ") ". For "4321 (flutter) S 999 …" the name is flutter, the state S and the ppid 999.
    const auto open = all.find('('), close = all.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream fields(all.substr(close + 2));
    std::string state, ppid;
    fields >> state >> ppid;
    // The bool adds 0 or 1. A zombie counts only when zombies is true.
    n += all.substr(open + 1, close - open - 1) == "flutter" && ppid == self && (zombies || state != "Z");
  }
  return n;
}

// One launch of the fake: its pid and the arguments parsed from its "argv" log line.
struct FakeCall {
  pid_t pid = 0;
  std::vector<std::string> argv;
};

// The fake's log: "PID argv [a] [b]", "PID cwd DIR", "PID stdin KEY", "PID child PID".
class FakeLog {
 public:
  // Each query rereads the whole file, so it sees whatever the fake has written up to that moment.
  explicit FakeLog(fs::path p) : path_(std::move(p)) {}

  std::vector<FakeCall> calls() const {
    std::vector<FakeCall> out;
    for (const auto& line : lines_of(path_)) {
      const auto sp = line.find(' ');
      if (line.compare(sp + 1, 4, "argv") != 0) continue;
      FakeCall c{static_cast<pid_t>(std::stol(line.substr(0, sp))), {}};
      // sp + 5 skips " argv" and leaves " [a] [b]", or an empty string when there were no
      // arguments.
      std::string rest = line.substr(sp + 5);  // " [a] [b]"
      if (!rest.empty()) {
        // Strips the leading " [" and the trailing "]" and splits the rest on "] [". For example "
        // [run] [-d] [web]" becomes "run] [-d] [web", which gives run, -d and web.
        rest = rest.substr(2, rest.size() - 3);
        for (std::size_t from = 0;;) {
          const auto end = rest.find("] [", from);
          // When no separator is left, end is npos and substr takes the remainder, which is the
          // last argument.
          c.argv.push_back(rest.substr(from, end - from));
          if (end == std::string::npos) break;
          from = end + 3;
        }
      }
      out.push_back(std::move(c));
    }
    return out;
  }
  // Matches whole lines only. For example, has(42, "stdin q") looks for the exact line "42 stdin
  // q".
  bool has(pid_t pid, const std::string& what) const {
    const std::string want = std::to_string(pid) + " " + what;
    for (const auto& line : lines_of(path_))
      if (line == want) return true;
    return false;
  }
  // Returns the first child line logged for pid, or nothing if the fake has not logged one.
  std::optional<pid_t> child_of(pid_t pid) const {
    const std::string prefix = std::to_string(pid) + " child ";
    for (const auto& line : lines_of(path_))
      if (line.starts_with(prefix)) return static_cast<pid_t>(std::stol(line.substr(prefix.size())));
    return std::nullopt;
  }

 private:
  fs::path path_;
};

using LogLine = std::pair<std::string, std::string>;  // line, phase

// Members are initialised in declaration order: tmp_ comes first so that the environment members
// and project_ can build on it, and app_ comes last, after the environment is set. The constructor
// body runs after all of them, so project_ is ready for the pubspec.yaml it writes.
class FlutterRunTest : public ::testing::Test {
 protected:
  FlutterRunTest() { testing::write_file(fs::path(project_) / "pubspec.yaml", "name: app\n"); }

  // Gives a test a separate project, so that its cases do not replace one another's runs, since a
  // project holds one run at a time.
  std::string new_project(const std::string& name) {
    const fs::path p = tmp_ / name;
    testing::write_file(p / "pubspec.yaml", "name: " + name + "\n");
    return p.string();
  }

  // start gets a 60 s call limit because the call waits for the build. reload and stop use the
  // fixture's default.
  Reply start(const std::string& device, std::optional<std::string> path = std::nullopt) {
    return app_.call("flutter_run_start", Json{{"projectPath", path.value_or(project_)}, {"device", device}}, 60s);
  }
  Reply reload(std::optional<std::string> path = std::nullopt) {
    return app_.call("flutter_run_reload", Json{{"projectPath", path.value_or(project_)}});
  }
  Reply stop(std::optional<std::string> path = std::nullopt) {
    return app_.call("flutter_run_stop", Json{{"projectPath", path.value_or(project_)}});
  }

  // Keeps only the run-log events of one project. Each event must carry exactly three fields:
  // project_path, line and phase.
  std::vector<LogLine> run_log(const std::string& path) {
    std::vector<LogLine> out;
    for (const auto& e : app_.sink().named(kFlutterRunLogEvent)) {
      EXPECT_EQ(e.payload.size(), 3u);
      if (e.payload["project_path"] == path) out.emplace_back(e.payload["line"], e.payload["phase"]);
    }
    return out;
  }
  // Counts the "stopped" entries, which these tests expect once for each run that ends.
  std::size_t stopped(const std::string& path) {
    std::size_t n = 0;
    for (const auto& l : run_log(path)) n += l.second == "stopped";
    return n;
  }
  bool logged(const std::string& path, const std::string& line) {
    const auto log = run_log(path);
    return std::find(log.begin(), log.end(), LogLine{line, "log"}) != log.end();
  }

  // A success shows as "(ok)", so comparing it with an error text fails with a readable value.
  static std::string message(const Reply& r) { return r.ok ? "(ok)" : r.value.value("message", "(no message)"); }
  static std::string port_of(const Reply& r) { return r.value["url"].get<std::string>().substr(17); }

  WebPreviewRuntime& previews() { return *app_.ctx().previews; }

  testing::TempDir tmp_;
  // The fake comes ahead of the system directories, so it is the flutter that runs.
  ScopedEnv path_{"PATH", kFakeBin + ":/usr/bin:/bin"};
  ScopedEnv home_{"HOME", (tmp_ / "home").string()};
  ScopedEnv log_{"FAKE_LOG", (tmp_ / "fake.log").string()};
  // Each test sets what it needs with setenv; these put the old values back.
  ScopedEnv scenario_{"FAKE_FLUTTER_RUN", std::nullopt};
  ScopedEnv version_{"FAKE_FLUTTER_VERSION", std::nullopt};
  ScopedEnv child_{"FAKE_FLUTTER_CHILD", std::nullopt};
  ScopedEnv ignore_term_{"FAKE_FLUTTER_IGNORE_TERM", std::nullopt};
  ScopedEnv shout_{"FAKE_FLUTTER_SHOUT", std::nullopt};
  // Reads the same file that FAKE_LOG points the fake at.
  FakeLog fake_{tmp_ / "fake.log"};
  const std::string project_ = (tmp_ / "app").string();
  testing::AppFixture app_;
};

TEST_F(FlutterRunTest, ArgumentsAndReplyFollowTheDevice) {
  struct Case {
    std::string device;
    bool web;
  };
  // Only the exact lowercase "web" means the web server. "Web" and a name containing spaces are
  // passed on unchanged as one device argument.
  const std::vector<Case> cases = {{"web", true}, {"Web", false}, {"emulator-5554", false}, {"sdk gphone64 x86 64", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    const Reply r = start(c.device);
    ASSERT_TRUE(r.ok) << r.value.dump();
    ASSERT_TRUE(r.value.is_object());
    // A successful start replies with an object holding the single key url, which is null for a
    // device run.
    ASSERT_EQ(r.value.size(), 1u);
    const auto calls = fake_.calls();
    ASSERT_FALSE(calls.empty());
    std::vector<std::string> expected{"run", "-d"};
    if (c.web) {
      const std::string url = r.value["url"].get<std::string>();
      ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
      const std::string port = port_of(r);
      // Converting the port to a number and back rejects leading zeros and trailing text.
      EXPECT_EQ(std::to_string(std::stoi(port)), port);
      expected.insert(expected.end(),
                      {"web-server", "--web-port=" + port, "--web-hostname=127.0.0.1", "--web-renderer=html"});
      EXPECT_TRUE(logged(project_, "lib/main.dart is being served at " + url));
    } else {
      EXPECT_TRUE(r.value["url"].is_null());
      expected.push_back(c.device);
    }
    EXPECT_EQ(calls.back().argv, expected);
    // The tool is started in the project directory.
    EXPECT_TRUE(fake_.has(calls.back().pid, "cwd " + project_));
  }
  // One run per project: each start stopped the one before.
  EXPECT_EQ(previews().size(), 1u);
  const auto calls = fake_.calls();
  // One call per case reached the fake. Every earlier process must be reaped, and only the last
  // one may still be running.
  ASSERT_EQ(calls.size(), cases.size());
  for (std::size_t i = 0; i + 1 < calls.size(); ++i) EXPECT_TRUE(eventually([&] { return reaped(calls[i].pid); }));
  EXPECT_TRUE(alive(calls.back().pid));
}

TEST_F(FlutterRunTest, AnswersOnceTheServedLineIsOutWhateverItsCaseOrBytes) {
  struct Case {
    const char* name;
    const char* env;
    const char* value;
    std::string served;  // the event's line, up to the port
  };
  const std::vector<Case> cases = {
      {"as printed", nullptr, nullptr, "lib/main.dart is being served at http://127.0.0.1:"},
      {"in capitals", "FAKE_FLUTTER_SHOUT", "1", "LIB/MAIN.DART IS BEING SERVED AT HTTP://127.0.0.1:"},
      {"not UTF-8", "FAKE_FLUTTER_RUN", "latin1-path", "lib/caf\xEF\xBF\xBD.dart is being served at http://127.0.0.1:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The variable is set only for this case's start and cleared right after it, so the next case
    // sees the fake's default behaviour.
    if (c.env) ::setenv(c.env, c.value, 1);
    // The pointer difference is the case's index, which gives app-0, app-1 and app-2.
    const std::string project = new_project(std::string("app-") + std::to_string(&c - cases.data()));
    const Reply r = start("web", project);
    if (c.env) ::unsetenv(c.env);
    ASSERT_TRUE(r.ok) << r.value.dump();
    // The line that made the run ready went out before the answer.
    EXPECT_TRUE(logged(project, c.served + port_of(r)));
  }
}

// An app's logger colours its lines for a terminal, and text overwritten after a carriage return is
// gone on a terminal: the log shows the lines as a terminal would, not the codes.
TEST_F(FlutterRunTest, TheLogShowsLinesAsATerminalWouldWithoutTheirCodes) {
  ::setenv("FAKE_FLUTTER_RUN", "device-logger", 1);
  const Reply r = start("emulator-5554");
  ASSERT_TRUE(r.ok) << r.value.dump();
  const std::vector<std::string> shown = {
      "I/flutter ( 5123): │ 💡 Signed in as ada@example.com",
      "I/flutter ( 5123): E/AuthService: token refresh failed (401)",
      "I/flutter ( 5123): sync 100%",
  };
  for (const auto& line : shown) EXPECT_TRUE(eventually([&] { return logged(project_, line); })) << line;
  // No line in the stream keeps an escape byte or a carriage return.
  for (const auto& [line, phase] : run_log(project_)) {
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
  }
  EXPECT_TRUE(stop().ok);
}

TEST_F(FlutterRunTest, AMarkerOnStandardErrorOnlyIsNoReadiness) {
  ::setenv("FAKE_FLUTTER_RUN", "served-on-stderr", 1);
  // The fake prints the served line only on standard error, so the start never becomes ready and
  // ends as an early exit.
  const Reply r = start("web");
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(message(r), kExitedEarly);
  EXPECT_TRUE(eventually([&] { return stopped(project_) == 1; }));
  // argv[3] is "--web-port=N", and 11 is the length of its prefix.
  const std::string port = fake_.calls().back().argv[3].substr(11);
  EXPECT_TRUE(logged(project_, "lib/main.dart is being served at http://127.0.0.1:" + port));
  EXPECT_EQ(previews().size(), 1u) << "a failed start stays listed";
}

TEST_F(FlutterRunTest, OutputEndingEarlyFailsAndStopsOnceAfterTheLastLineOfStandardOutput) {
  struct Case {
    const char* fixture;
    std::string device;
  };
  // A device over Wi-Fi, its address for an id, that went away while the app installed.
  const Case cases[] = {{"compile-error", "web"}, {"no-device", "emulator-5556"}, {"device-gone", "192.168.1.23:5555"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    ::setenv("FAKE_FLUTTER_RUN", c.fixture, 1);
    const std::string project = new_project(c.fixture);
    const Reply r = start(c.device, project);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(message(r), kExitedEarly);
    // Waits until the run's end has been logged once before the stream is compared.
    ASSERT_TRUE(eventually([&] { return stopped(project) == 1; }));

    const auto out = fixture_lines(std::string(c.fixture) + ".stdout", c.device);
    const auto err = fixture_lines(std::string(c.fixture) + ".stderr", c.device);
    const auto log = run_log(project);
    std::vector<LogLine> out_seen, err_seen;
    for (const auto& l : log) {
      // The "stopped" entry is grouped with the stdout lines, so its expected place is after the
      // last stdout line. Stderr lines are checked in their own order, and how they interleave
      // with stdout is not checked.
      if (l.second == "stopped" || std::find(out.begin(), out.end(), l.first) != out.end()) out_seen.push_back(l);
      if (std::find(err.begin(), err.end(), l.first) != err.end()) err_seen.push_back(l);
    }
    std::vector<LogLine> out_expected, err_expected;
    for (const auto& l : out) out_expected.emplace_back(l, "log");
    out_expected.emplace_back("", "stopped");
    for (const auto& l : err) err_expected.emplace_back(l, "log");
    EXPECT_EQ(out_seen, out_expected);
    EXPECT_EQ(err_seen, err_expected);
    // The stream holds nothing besides the fixture's lines and one end marker.
    EXPECT_EQ(log.size(), out.size() + err.size() + 1);

    // Still listed; once its process is gone (its output may end a moment before it exits), a
    // restart key cannot reach it, and this program lives on.
    Reply again;
    // A reload is retried until it fails, because the output can end while the process still
    // exists and can still take a key.
    ASSERT_TRUE(eventually([&] { return !(again = reload(project)).ok; }));
    EXPECT_TRUE(message(again).starts_with("reload failed: ")) << message(again);
  }
  EXPECT_EQ(previews().size(), std::size(cases));
}

TEST_F(FlutterRunTest, ATimedOutStartStaysListedAndStillTakesKeys) {
  ::setenv("FAKE_FLUTTER_RUN", "slow-build", 1);
  auto& ctx = app_.ctx();
  // Called directly rather than through the app, so the 300 ms limit can be passed.
  const auto r = start_flutter_run(*ctx.previews, ctx.runtime, ctx.events, project_, "emulator-5554", 300ms);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), AppError::timed_out("Timed out waiting for the Flutter build"));
  // Giving up on the wait neither removes the run nor stops its process.
  EXPECT_EQ(previews().size(), 1u);
  // The start gave up waiting, so on a busy machine the tool may not have written its call yet.
  ASSERT_TRUE(eventually([&] { return !fake_.calls().empty(); }));
  const pid_t pid = fake_.calls().back().pid;
  EXPECT_TRUE(alive(pid));

  const Reply restarted = reload();
  EXPECT_TRUE(restarted.ok) << restarted.value.dump();
  // The reload reaches the running fake as an "R" on its standard input.
  EXPECT_TRUE(eventually([&] { return fake_.has(pid, "stdin R"); }));
  EXPECT_TRUE(eventually([&] { return logged(project_, "Restarted application in 1,204ms."); }));
  // The run is still going, so no end has been logged.
  EXPECT_EQ(stopped(project_), 0u);

  EXPECT_TRUE(stop().ok);
  EXPECT_TRUE(eventually([&] { return reaped(pid) && stopped(project_) == 1; }));
}

TEST_F(FlutterRunTest, ReloadAndStopByProject) {
  const Reply none = reload();
  ASSERT_FALSE(none.ok);
  EXPECT_EQ(none.value, Json({{"message", kNoRun}}));
  // Stopping when nothing runs succeeds with null, and doing it twice changes nothing.
  EXPECT_EQ(stop().value, Json(nullptr));
  EXPECT_EQ(stop().value, Json(nullptr));

  ASSERT_TRUE(start("emulator-5554").ok);
  const pid_t pid = fake_.calls().back().pid;
  // A trailing slash is a different key, because paths are not normalised.
  EXPECT_EQ(reload(project_ + "/").value, Json({{"message", kNoRun}})) << "paths are compared byte for byte";
  const Reply restarted = reload();
  EXPECT_TRUE(restarted.ok);
  EXPECT_EQ(restarted.value, Json(nullptr));
  EXPECT_TRUE(eventually([&] { return logged(project_, "Restarted application in 1,204ms."); }));

  // A stop removes the run from the registry at once, before its process is confirmed reaped.
  const Reply stopped_once = stop();
  EXPECT_TRUE(stopped_once.ok);
  EXPECT_EQ(stopped_once.value, Json(nullptr));
  EXPECT_EQ(previews().size(), 0u);
  EXPECT_EQ(message(reload()), kNoRun) << "the same words after a device run";
  EXPECT_EQ(stop().value, Json(nullptr));
  EXPECT_TRUE(eventually([&] { return reaped(pid) && stopped(project_) == 1; }));
}

TEST_F(FlutterRunTest, ASecondStartQuitsTheFirstAndEndsItsWholeGroup) {
  ::setenv("FAKE_FLUTTER_CHILD", "1", 1);
  // kill_grace is shortened so that the case whose fake ignores SIGTERM ends well within
  // eventually's limit.
  previews().kill_grace = 300ms;
  for (const bool ignores_term : {false, true}) {
    SCOPED_TRACE(ignores_term ? "ignores SIGTERM" : "ends on SIGTERM");
    if (ignores_term) ::setenv("FAKE_FLUTTER_IGNORE_TERM", "1", 1);
    const std::string project = new_project(ignores_term ? "stubborn" : "plain");
    ASSERT_TRUE(start("web", project).ok);
    const pid_t first = fake_.calls().back().pid;
    // With FAKE_FLUTTER_CHILD set, the fake starts a child of its own and logs it. That child
    // shows whether the whole group ended.
    const auto first_child = fake_.child_of(first);
    ASSERT_TRUE(first_child);

    ASSERT_TRUE(start("emulator-5554", project).ok);
    const pid_t second = fake_.calls().back().pid;
    ASSERT_NE(first, second);
    // Only a tool that outlives SIGTERM gets to read its quit key.
    if (ignores_term) {
      EXPECT_TRUE(eventually([&] { return fake_.has(first, "stdin q"); }));
    }
    // The child belongs to the fake, not to this process, so a zombie child is accepted. The fake
    // itself must be fully reaped.
    EXPECT_TRUE(eventually([&] { return reaped(first) && testing::process_gone_or_zombie(*first_child); }));
    // The replaced run logs its end exactly once, and the new run keeps going with its child.
    EXPECT_TRUE(eventually([&] { return stopped(project) == 1; }));
    EXPECT_TRUE(alive(second));
    EXPECT_TRUE(alive(*fake_.child_of(second)));

    EXPECT_TRUE(stop(project).ok);
    EXPECT_TRUE(eventually([&] { return reaped(second) && stopped(project) == 2; }));
  }
}

TEST_F(FlutterRunTest, ConcurrentStartsLeaveOneProcess) {
  auto& ctx = app_.ctx();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // The latch releases both threads together, so the two starts race for the same project.
    std::latch go(2);
    // Each slot starts as a failure and is overwritten by its thread's start.
    std::vector<Result<FlutterRunStarted>> replies(2, fail("not run"));
    std::vector<std::thread> starters;
    for (int i = 0; i < 2; ++i)
      starters.emplace_back([&, i] {
        go.arrive_and_wait();
        replies[i] = start_flutter_run(*ctx.previews, ctx.runtime, ctx.events, project_, "web");
      });
    for (auto& t : starters) t.join();
    for (const auto& r : replies) {
      // A start that loses the race may fail only as an early exit, because its process was
      // replaced.
      if (!r) {
        EXPECT_EQ(r.error().text, kExitedEarly);
      }
    }
    EXPECT_EQ(previews().size(), 1u);
    // A replaced run may be killed before it gets to log anything: count the fakes among our children.
    EXPECT_TRUE(eventually([] { return fake_children(false) == 1; })) << fake_children(false);
  }
}

TEST_F(FlutterRunTest, AFlutterWithoutTheRendererOptionServesOnTheSecondTry) {
  ::setenv("FAKE_FLUTTER_VERSION", "3.29.0", 1);
  const Reply r = start("web");
  ASSERT_TRUE(r.ok) << r.value.dump();
  const std::string port = port_of(r);
  const auto calls = fake_.calls();
  ASSERT_EQ(calls.size(), 2u);
  const std::vector<std::string> first{"run", "-d", "web-server", "--web-port=" + port, "--web-hostname=127.0.0.1",
                                       "--web-renderer=html"};
  EXPECT_EQ(calls[0].argv, first);
  // The retry uses the same port and drops only the renderer option, which is the last argument.
  EXPECT_EQ(calls[1].argv, std::vector<std::string>(first.begin(), first.end() - 1)) << "same port, no renderer";
  EXPECT_EQ(previews().size(), 1u);
  EXPECT_TRUE(eventually([&] { return reaped(calls[0].pid); }));
  EXPECT_TRUE(alive(calls[1].pid));

  // The first attempt's lines and its end stay in the stream, before the second attempt's lines.
  const auto log = run_log(project_);
  const auto usage = std::find(log.begin(), log.end(), LogLine{"Could not find an option named \"--web-renderer\".", "log"});
  const auto first_end = std::find(log.begin(), log.end(), LogLine{"", "stopped"});
  const auto launching =
      std::find(log.begin(), log.end(), LogLine{"Launching lib/main.dart on Web Server in debug mode...", "log"});
  ASSERT_NE(usage, log.end());
  ASSERT_NE(first_end, log.end());
  ASSERT_NE(launching, log.end());
  // The first attempt's end comes before the second attempt's launch line, and only that one end
  // is logged while the second run is alive.
  EXPECT_LT(first_end, launching);
  EXPECT_EQ(stopped(project_), 1u);

  EXPECT_TRUE(stop().ok);
  EXPECT_TRUE(eventually([&] { return reaped(calls[1].pid) && stopped(project_) == 2; }));
}

TEST_F(FlutterRunTest, BadInputIsRefusedBeforeTheCurrentRunIsTouched) {
  // A run is started first, so each refusal below can be shown to leave it alone.
  ASSERT_TRUE(start("emulator-5554").ok);
  const pid_t running = fake_.calls().back().pid;
  std::filesystem::create_directories(tmp_ / "empty");
  struct Case {
    const char* name;
    std::string path;
    std::string device;
    std::string error;
  };
  // The (ptr, length) constructors keep the embedded NUL bytes, where a plain C string would stop
  // at them. A device that starts with '-' is refused so that it cannot be read as an option.
  const std::vector<Case> cases = {
      {"relative path", "app", "web", kNotFlutterProject},
      {"folder without pubspec.yaml", (tmp_ / "empty").string(), "web", kNotFlutterProject},
      {"pubspec.yaml itself", project_ + "/pubspec.yaml", "web", kNotFlutterProject},
      {"NUL in the path", project_ + std::string("\0/x", 3), "web", kNotFlutterProject},
      {"empty device", project_, "", "invalid device id: "},
      {"an option as device", project_, "--web-renderer=html", "invalid device id: --web-renderer=html"},
      {"a short option as device", project_, "-d", "invalid device id: -d"},
      {"NUL in the device", project_, std::string("emu\0x", 5), "invalid device id: " + std::string("emu\0x", 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply r = start(c.device, c.path);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.value, Json({{"message", c.error}}));
  }
  {
    // PATH holds only an empty directory. GTEST_SKIP ends the whole test, so the checks after this
    // block also do not run on such a machine.
    ScopedEnv no_flutter("PATH", (tmp_ / "empty").string());
    if (toolchain::find_flutter()) GTEST_SKIP() << "this machine has a Flutter outside PATH";
    EXPECT_EQ(message(start("web")), "flutter not found — install Flutter or check the Doctor tab");
  }
  // None of the refused starts reached the fake, and the first run never got a quit key.
  EXPECT_EQ(fake_.calls().size(), 1u);
  EXPECT_EQ(previews().size(), 1u);
  EXPECT_TRUE(alive(running));
  EXPECT_FALSE(fake_.has(running, "stdin q"));
}

// A developer with fvm and no Flutter of their own runs the project on the SDK it pins.
TEST_F(FlutterRunTest, AProjectPinnedByFvmRunsOnItsOwnSdkWhenNoFlutterIsInstalled) {
  // Without fakebin on PATH, the only flutter to be found is the one the project's .fvm link
  // points to.
  ScopedEnv no_flutter("PATH", "/usr/bin:/bin");
  if (toolchain::find_flutter()) GTEST_SKIP() << "this machine has a Flutter of its own";
  const fs::path sdk = tmp_ / "fvm/versions/3.19.0";
  fs::create_directories(sdk / "bin");
  // The SDK layout is built by hand: bin/flutter in a versions directory links to the fake, and
  // .fvm/flutter_sdk in the project links to that directory.
  fs::create_symlink(kFakeBin + "/flutter", sdk / "bin/flutter");
  fs::create_directories(fs::path(project_) / ".fvm");
  fs::create_directory_symlink(sdk, fs::path(project_) / ".fvm/flutter_sdk");

  const Reply r = start("web");
  ASSERT_TRUE(r.ok) << r.value.dump();
  ASSERT_EQ(fake_.calls().size(), 1u);
  // The fake ran with its usual arguments, which shows that the pinned SDK's flutter was the one
  // started.
  EXPECT_EQ(fake_.calls()[0].argv.at(0), "run");
  ASSERT_TRUE(stop().ok);
}

TEST_F(FlutterRunTest, AnUnusableRegistryIsReportedAndTheProcessJustStartedEnds) {
  ASSERT_TRUE(start("emulator-5554").ok);
  const pid_t running = fake_.calls().back().pid;
  try {
    // The guard is destroyed while the exception unwinds. The tests below expect the registry to
    // report itself as poisoned from then on.
    auto held = previews().runs.lock();
    throw std::runtime_error("a holder fails");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(message(reload()), kPoisoned);
  EXPECT_TRUE(stop().ok);
  // The stop replies ok, yet the listed run keeps going.
  EXPECT_TRUE(alive(running)) << "a stop with an unusable registry leaves everything as it is";

  const std::string other = new_project("other");
  EXPECT_EQ(message(start("web", other)), kPoisoned);
  // Ended and reaped before the answer, as nobody else could stop it; the listed run goes on.
  EXPECT_EQ(fake_children(true), 1u);
  EXPECT_TRUE(alive(running));

  // The app's exit still reaches every listed run.
  app_.ctx().stop_child_processes();
  // Checked without waiting, so the stop is expected to have reaped the run before it returns.
  EXPECT_TRUE(reaped(running));
}

// Builds its own context with setup_app, not the fixture, so that the test can destroy that
// context itself. Both fakes have a child, and both ignore SIGTERM.
TEST(FlutterRunTeardown, DestroyingTheContextLeavesNoProcessAndNoReader) {
  testing::TempDir tmp;
  ScopedEnv path("PATH", kFakeBin + ":/usr/bin:/bin");
  ScopedEnv log("FAKE_LOG", (tmp / "fake.log").string());
  ScopedEnv child("FAKE_FLUTTER_CHILD", "1");
  ScopedEnv ignore_term("FAKE_FLUTTER_IGNORE_TERM", "1");
  ScopedEnv scenario("FAKE_FLUTTER_RUN", std::nullopt);
  // The sink is declared before ctx, so it outlives the context and still holds the events after
  // reset.
  testing::RecordingSink sink;
  auto ctx = setup_app(SetupOptions{testing::test_deployment(), tmp / "data", &sink});
  ASSERT_TRUE(ctx) << ctx.error().text;
  (*ctx)->previews->kill_grace = 300ms;
  for (const char* device : {"web", "emulator-5554"}) {
    const fs::path project = tmp / device;
    testing::write_file(project / "pubspec.yaml", "name: app\n");
    auto r = start_flutter_run(*(*ctx)->previews, (*ctx)->runtime, (*ctx)->events, project.string(), device);
    ASSERT_TRUE(r) << r.error().text;
  }
  const auto calls = FakeLog(tmp / "fake.log").calls();
  ASSERT_EQ(calls.size(), 2u);

  // Destroying the context must end both runs, including their children, even though they ignore
  // SIGTERM.
  ctx->reset();
  std::size_t stops = 0;
  for (const auto& e : sink.named(kFlutterRunLogEvent)) stops += e.payload["phase"] == "stopped";
  EXPECT_EQ(stops, 2u) << "both readers ended while the context was alive";
  for (const auto& c : calls) {
    EXPECT_TRUE(reaped(c.pid));
    EXPECT_TRUE(testing::process_gone_or_zombie(*FakeLog(tmp / "fake.log").child_of(c.pid)));
  }
}

}  // namespace
}  // namespace zorv::webpreview
