/*
 * Exercises the environment probe: probe_environment runs or locates each tool and returns seven
 * DoctorCheck records in a fixed order, and to_tool_facts reduces them to the facts an EnvSnapshot
 * stores. Most tests put shell-script fakes on PATH through a ToolSandbox, so a tool's output,
 * exit status or hang is chosen per test, and they compare the checks' JSON forms. The last tests
 * drive the same probe through the app: the run_doctor command, and spawn_env_snapshot_refresh,
 * which probes in the background on the app's runtime only when the stored snapshot is stale.
 * Those tests await that background work with wait_idle.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/clock.h"
#include "support/app_fixture.h"
#include "support/fake_tools.h"
#include "toolchain/probe.h"
#include "toolchain/refresh.h"

namespace zorv::toolchain {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppFixture;
using testing::ScopedEnv;
using testing::ToolSandbox;
using testing::write_file;

// Returns the check with this id. Throwing turns a missing id into a failed test instead of a
// reference to nothing.
const DoctorCheck& check(const std::vector<DoctorCheck>& checks, std::string_view id) {
  for (const auto& c : checks)
    if (c.id == id) return c;
  throw std::runtime_error("no check " + std::string(id));
}

TEST(Probe, FirstOutputLine) {
  // Only the first line counts, with surrounding spaces, tabs and a CRLF's CR trimmed. A leading
  // newline gives an empty line rather than the next one.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"  v1.2  \r\nrest", "v1.2"}, {"\nsecond", ""}, {"only", "only"}, {" \t x y \t", "x y"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(first_output_line(in), out) << in;
}

TEST(Probe, ToolsOnAPathOfFakes) {
  ToolSandbox box;
  box.tool("git", "exit 0");                                     // silent success: ok, empty version
  box.tool("flutter", "exit 1");                                 // silent failure: missing
  box.tool("node", "echo 'error: node is broken'\nexit 1");      // prints and fails: found
  // Java prints its version on stderr, which the probe reads too: the version is the first of its
  // lines.
  box.tool("java", "echo 'openjdk version \"17.0.2\" 2022-01-18' >&2\necho 'OpenJDK Runtime' >&2\nexit 0");
  // Emulators since 34 put a log line of their own before the AVDs.
  box.tool("emulator",
           "printf 'INFO    | Storing crashdata in: /tmp/android-u/emu-crash-34.1.19.db, detection is enabled for "
           "process: 80542\\nPixel_7_API_34\\n\\n  \\nTablet\\n'");

  // android_sdk and adb have no fakes here and come out failed.
  const auto checks = probe_environment();
  ASSERT_EQ(checks.size(), 7u);
  std::vector<std::string> ids;
  for (const auto& c : checks) ids.push_back(c.id);
  // The order is fixed, whatever order the fakes were written in.
  EXPECT_EQ(ids, (std::vector<std::string>{"git", "flutter", "android_sdk", "adb", "emulator", "java", "node"}));

  const auto& git = check(checks, "git");
  // A found tool's JSON carries a version even when it is empty. This one has no path key, while
  // the emulator check below does.
  EXPECT_EQ(Json(git), Json::parse(R"({"id":"git","label":"Git","status":"ok","detail":"Found","version":""})"));
  EXPECT_EQ(Json(check(checks, "flutter")),
            Json::parse(R"({"id":"flutter","label":"Flutter SDK","status":"fail",)"
                        R"("detail":"flutter not found on PATH — install from flutter.dev"})"));
  EXPECT_EQ(check(checks, "node").status, "ok");
  EXPECT_EQ(check(checks, "node").detail, "Found (React Native ready)");
  // A tool that printed something counts as found even though it exited with 1, and what it
  // printed stands as its version.
  EXPECT_EQ(check(checks, "node").version, "error: node is broken");
  EXPECT_EQ(check(checks, "java").version, "openjdk version \"17.0.2\" 2022-01-18");
  EXPECT_EQ(Json(check(checks, "android_sdk")),
            Json::parse(R"({"id":"android_sdk","label":"Android SDK","status":"fail",)"
                        R"("detail":"ANDROID_HOME not set and no SDK in default locations"})"));
  EXPECT_EQ(check(checks, "adb").detail, "adb not found");
  const auto& emulator = check(checks, "emulator");
  EXPECT_EQ(emulator.status, "ok");
  // The INFO log line and the blank or whitespace-only lines are dropped, leaving Pixel_7_API_34
  // and Tablet: 2. The emulator check reports this count in place of a version.
  EXPECT_EQ(emulator.detail, "2 AVD(s) defined");
  EXPECT_EQ(emulator.version, std::nullopt);
  EXPECT_EQ(emulator.path, (box.bin() / "emulator").string());

  const auto facts = to_tool_facts(checks);
  ASSERT_EQ(facts.size(), 7u);
  // A fact takes the check's label as its name and is present only for status ok. The failed
  // flutter gets no version key.
  EXPECT_EQ(Json(facts[1]), Json::parse(R"({"name":"Flutter SDK","present":false})"));
  EXPECT_EQ(Json(facts[0]), Json::parse(R"({"name":"Git","present":true,"version":""})"));
}

TEST(Probe, SdkToolsFoundThroughAndroidHome) {
  ToolSandbox box;
  const fs::path sdk = box.root() / "sdk";
  testing::write_fake_tool(sdk / "platform-tools", "adb",
                           "echo 'Android Debug Bridge version 1.0.41'\necho 'Version 34.0.5'");
  // Found but cannot be run: still an ok check with no AVDs and an empty version.
  write_file(sdk / "emulator/emulator", "not a program");
  ScopedEnv android_home("ANDROID_HOME", sdk.string());

  const auto checks = probe_environment();
  EXPECT_EQ(Json(check(checks, "android_sdk")),
            Json({{"id", "android_sdk"}, {"label", "Android SDK"}, {"status", "ok"}, {"detail", "Found"},
                  {"path", sdk.string()}}));
  // adb's version is the first of its two output lines, and its path is the one under
  // platform-tools.
  EXPECT_EQ(Json(check(checks, "adb")),
            Json({{"id", "adb"}, {"label", "ADB (platform-tools)"}, {"status", "ok"}, {"detail", "Found"},
                  {"version", "Android Debug Bridge version 1.0.41"}, {"path", (sdk / "platform-tools/adb").string()}}));
  EXPECT_EQ(Json(check(checks, "emulator")),
            Json({{"id", "emulator"}, {"label", "Android Emulator"}, {"status", "ok"}, {"detail", "0 AVD(s) defined"},
                  {"path", (sdk / "emulator/emulator").string()}}));
}

TEST(Probe, HangingToolIsKilledWithItsGroupAndCountsAsAbsent) {
  ToolSandbox box;
  const fs::path pid_file = box.root() / "sleeper.pid";
  // The fake starts a background sleep, records that child's pid and waits on it, so both the tool
  // and its child outlive every time-out tried below.
  box.tool("git", "/bin/sleep 30 &\necho $! > '" + pid_file.string() + "'\nwait");
  // A loaded machine may take longer than the first time-out to start the tool's child: each longer
  // one is tried until the child was started (it writes its pid), each still far short of its 30 s.
  pid_t sleeper = 0;
  for (const auto limit : {300ms, 2000ms, 10000ms}) {
    const auto start = std::chrono::steady_clock::now();
    const auto out = run_tool_capture("git", "--version", ProbeOptions{limit});
    // A tool that timed out without printing yields no output at all.
    EXPECT_EQ(out, std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 25s);  // not the tool's 30 s
    std::ifstream in(pid_file);
    // A number can be read from the pid file only once the child has started; otherwise the loop
    // tries the next, longer limit.
    if (in >> sleeper) break;
  }
  ASSERT_NE(sleeper, 0) << "the tool never started its child";
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!testing::process_gone_or_zombie(sleeper) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(testing::process_gone_or_zombie(sleeper)) << "the tool's child outlived the time-out";
}

// What a tool prints before its version is not its version: Flutter's welcome box on its first run,
// the JVM's note of the options it picked up from the environment.
TEST(Probe, VersionIsTheVersionLineNotThePreamble) {
  struct Case {
    const char* tool;
    const char* output;
    const char* version;
  };
  // Flutter's version is the Flutter line below the welcome box, and Java's is the openjdk line
  // below the Picked up lines. When the output holds only such a preamble, its first line stays
  // the version, as the third and fifth cases show.
  const Case cases[] = {
      {"flutter",
       "printf '  \\342\\225\\224\\342\\225\\220\\342\\225\\227\\n  \\342\\225\\221 Welcome to Flutter! \\342\\225\\221\\n"
       "Flutter 3.24.0 \\342\\200\\242 channel stable\\nTools \\342\\200\\242 Dart 3.5.0\\n'",
       "Flutter 3.24.0 • channel stable"},
      {"flutter", "echo 'Flutter 3.22.1 • channel stable'", "Flutter 3.22.1 • channel stable"},
      {"flutter", "echo 'Waiting for another flutter command to release the startup lock...'",
       "Waiting for another flutter command to release the startup lock..."},
      {"java",
       "echo 'Picked up JAVA_TOOL_OPTIONS: -Dfile.encoding=UTF8' >&2\necho 'Picked up _JAVA_OPTIONS: -Xmx2g' >&2\n"
       "echo 'openjdk version \"17.0.9\" 2023-10-17' >&2",
       "openjdk version \"17.0.9\" 2023-10-17"},
      {"java", "echo 'Picked up JAVA_TOOL_OPTIONS: -Xss4m' >&2", "Picked up JAVA_TOOL_OPTIONS: -Xss4m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    ToolSandbox box;
    box.tool(c.tool, c.output);
    EXPECT_EQ(check(probe_environment(), c.tool).version, c.version);
  }
}

// The Flutter the Run panel would use from an install folder outside PATH is no missing Flutter.
TEST(Probe, FlutterOutsidePathIsFoundWhereRunFindsIt) {
  if (fs::exists("/opt/homebrew/bin/flutter") || fs::exists("/usr/local/bin/flutter"))
    GTEST_SKIP() << "this machine has flutter in a fixed install folder";
  ToolSandbox box;
  EXPECT_EQ(check(probe_environment(), "flutter").status, "fail");
  const fs::path checkout =
      testing::write_fake_tool(box.home() / "development/flutter/bin", "flutter", "echo 'Flutter 3.24.0 • channel stable'");
  // A checkout under HOME's development/flutter/bin is found, and, unlike a flutter found on PATH,
  // its check reports the path.
  EXPECT_EQ(Json(check(probe_environment(), "flutter")),
            Json({{"id", "flutter"}, {"label", "Flutter SDK"}, {"status", "ok"}, {"detail", "Found"},
                  {"version", "Flutter 3.24.0 • channel stable"}, {"path", checkout.string()}}));
  box.tool("flutter", "echo 'Flutter 3.27.1 • channel stable'");
  // Once PATH has a flutter, that one is used and its check carries no path.
  EXPECT_EQ(Json(check(probe_environment(), "flutter")),
            Json({{"id", "flutter"}, {"label", "Flutter SDK"}, {"status", "ok"}, {"detail", "Found"},
                  {"version", "Flutter 3.27.1 • channel stable"}}));
}

// Gradle and flutter build with the JDK that JAVA_HOME names when PATH has no java; PATH's comes first.
TEST(Probe, JavaFromPathElseFromJavaHome) {
  struct Case {
    const char* name;
    bool on_path;
    const char* java_home;  // under the sandbox; nullptr: unset
    Json expected;
  };
  const Json missing = Json::parse(R"({"id":"java","label":"Java JDK","status":"fail","detail":"java not found — install JDK 17+"})");
  const Json from_path = Json::parse(R"({"id":"java","label":"Java JDK","status":"ok","detail":"Found","version":"openjdk version \"21\""})");
  // A null expected stands for the result through JAVA_HOME. That result is built per case below
  // because its path lies in that case's sandbox.
  const Case cases[] = {
      {"only JAVA_HOME", false, "jdk", nullptr},
      {"JAVA_HOME without a JDK", false, "nojdk", missing},
      {"JAVA_HOME unset", false, nullptr, missing},
      {"PATH and JAVA_HOME", true, "jdk", from_path},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolSandbox box;
    if (c.on_path) box.tool("java", "echo 'openjdk version \"21\"' >&2");
    const fs::path jdk = box.root() / "jdk";
    // The JDK is written in every case, so the JAVA_HOME unset case shows that this java is
    // reached only through that variable.
    const fs::path java = testing::write_fake_tool(jdk / "bin", "java", "echo 'openjdk version \"17.0.9\" 2023-10-17' >&2\nexit 0");
    // nojdk is a folder with no bin/java, so a JAVA_HOME that names it gives the missing check.
    fs::create_directories(box.root() / "nojdk");
    ScopedEnv java_home("JAVA_HOME", c.java_home ? std::optional<std::string>((box.root() / c.java_home).string()) : std::nullopt);
    const Json expected = c.expected.is_null()
                              ? Json({{"id", "java"}, {"label", "Java JDK"}, {"status", "ok"}, {"detail", "Found"},
                                      {"version", "openjdk version \"17.0.9\" 2023-10-17"}, {"path", java.string()}})
                              : c.expected;
    // With a java on PATH, the check reports version 21 and no path, and JAVA_HOME is not used.
    EXPECT_EQ(Json(check(probe_environment(), "java")), expected);
  }
}

// A tool that printed before it hung was found: flutter waiting on another command's startup lock is
// installed, and the doctor must not send the user off to install it.
TEST(Probe, ToolThatPrintedBeforeHangingCountsAsFoundWithWhatItPrinted) {
  ToolSandbox box;
  // exec turns the tool's own process into the sleep, so after one line on stderr the tool itself
  // hangs.
  box.tool("flutter", "echo 'Waiting for another flutter command to release the startup lock...' >&2\nexec /bin/sleep 30");
  const auto start = std::chrono::steady_clock::now();
  const auto checks = probe_environment(ProbeOptions{300ms});
  EXPECT_LT(std::chrono::steady_clock::now() - start, 25s);
  // Unlike the silent hang above, output before the time-out makes the check ok, with that output
  // as its version.
  EXPECT_EQ(Json(check(checks, "flutter")),
            Json::parse(R"({"id":"flutter","label":"Flutter SDK","status":"ok","detail":"Found",)"
                        R"("version":"Waiting for another flutter command to release the startup lock..."})"));
}

TEST(Doctor, AnswersSevenChecksAndStoresThemEvenWhenFresh) {
  ToolSandbox box;
  box.tool("git", "echo 'git version 2.39.2'");
  box.tool("node", "/bin/sleep 30");  // bounded by the shortened time-out
  AppFixture app;
  app.ctx().env_probe.probe_timeout = 5s;  // ample for the fake git, also on a busy machine
  // An empty snapshot stamped now counts as fresh, yet run_doctor probes and overwrites it all the
  // same.
  save_env_snapshot(app.ctx().state, EnvSnapshot{{}, platform::unix_now_secs()});

  const Reply r = app.call("run_doctor");
  ASSERT_TRUE(r.ok) << r.value.dump();
  ASSERT_EQ(r.value.size(), 7u);
  EXPECT_EQ(r.value[0], Json::parse(R"({"id":"git","label":"Git","status":"ok","detail":"Found",)"
                                    R"("version":"git version 2.39.2"})"));
  // node, the seventh check, hung past the 5 s time-out and so is reported missing.
  EXPECT_EQ(r.value[6]["status"], "fail");
  EXPECT_EQ(r.value[6]["detail"], "node not found — needed for React Native");

  const auto stored = load_env_snapshot(app.ctx().state);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->tools.size(), 7u);
  EXPECT_EQ(Json(stored->tools[0]), Json::parse(R"({"name":"Git","present":true,"version":"git version 2.39.2"})"));
}

// Each run of the fake git leaves one line in a count file.
struct CountingGit {
  // extra runs after the count line and before the version output, so a slow git is counted as
  // soon as it starts.
  explicit CountingGit(const ToolSandbox& box, std::string_view extra = "")
      : count_file(box.root() / "git.count") {
    box.tool("git", "echo run >> '" + count_file.string() + "'\n" + std::string(extra) + "\necho 'git version 2'");
  }
  // Each run appends one line, so the line count is the run count. With no file yet the stream
  // fails and the count is 0.
  std::size_t runs() const {
    std::ifstream in(count_file);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  fs::path count_file;
};

TEST(EnvRefresh, ProbesOnlyWhenStale) {
  ToolSandbox box;
  CountingGit git(box);
  AppFixture app;
  const std::uint64_t now = platform::unix_now_secs();
  // Snapshots more than 86400 s old are stale. Only the third case, one second past that bound,
  // triggers a probe, which shows as one git run.
  const std::pair<std::uint64_t, std::size_t> cases[] = {
      {now - 86400 + 60, 0},  // a day old, give or take the test's own run time: fresh
      {now + 3600, 0},        // stamped in the future: fresh
      {now - 86401, 1},
  };
  for (const auto& [captured, probes] : cases) {
    save_env_snapshot(app.ctx().state, EnvSnapshot{{}, captured});
    const std::size_t before = git.runs();
    // The refresh runs in the background on the app's runtime; wait_idle makes sure it finished
    // before the count is read.
    spawn_env_snapshot_refresh({app.ctx().state, app.ctx().env_probe, app.ctx().runtime});
    ASSERT_TRUE(app.ctx().runtime.wait_idle(20s));
    EXPECT_EQ(git.runs() - before, probes) << "captured_at " << captured;
  }
  const auto s = load_env_snapshot(app.ctx().state);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->tools.size(), 7u);
  // The stale case's probe rewrote the snapshot with all seven tools and a current stamp.
  EXPECT_GE(s->captured_at, now);
}

TEST(EnvRefresh, ARefreshRequestedWhileOneRunsIsDropped) {
  ToolSandbox box;
  CountingGit git(box, "/bin/sleep 0.5");
  AppFixture app;
  // No snapshot is stored yet, so the first request probes. git's half-second sleep keeps that
  // probe running while the other four requests arrive and are dropped.
  for (int i = 0; i < 5; ++i) spawn_env_snapshot_refresh({app.ctx().state, app.ctx().env_probe, app.ctx().runtime});
  ASSERT_TRUE(app.ctx().runtime.wait_idle(20s));
  EXPECT_EQ(git.runs(), 1u);
  // Once it ended a new request runs again (the snapshot is fresh now, so force a stale one).
  save_env_snapshot(app.ctx().state, EnvSnapshot{{}, 0});
  spawn_env_snapshot_refresh({app.ctx().state, app.ctx().env_probe, app.ctx().runtime});
  ASSERT_TRUE(app.ctx().runtime.wait_idle(20s));
  EXPECT_EQ(git.runs(), 2u);
}

}  // namespace
}  // namespace zorv::toolchain
