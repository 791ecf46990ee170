#include <gtest/gtest.h>

#include <thread>

#include "android_sandbox.h"
#include "devices/records.h"
#include "devices/setup.h"
#include "support/app_fixture.h"

namespace zorv::devices {
namespace {

using namespace std::chrono_literals;
using testing::AndroidSandbox;
using testing::FakeCall;
using testing::RecordedEvent;
using testing::ScopedEnv;

// Set-up tasks on a runtime of their own, with their events recorded.
struct SetupHarness {
  // Members are built in declaration order, so deps is built last, from the three members above
  // it.
  testing::RecordingSink sink;
  SetupTasks tasks;
  platform::Runtime runtime;
  SetupDeps deps{runtime, sink, tasks};
  // The destructor body runs before the members are destroyed, so running tasks are stopped while
  // runtime and sink still exist.
  ~SetupHarness() { tasks.stop_all(); }

  // Only events named kSetupProgressEvent, in the order the sink recorded them.
  std::vector<Json> progress() const {
    std::vector<Json> out;
    for (const auto& e : sink.named(kSetupProgressEvent)) out.push_back(e.payload);
    return out;
  }
  // Blocks until some recorded event, of any name, has phase "done", and returns what wait_for
  // returns.
  bool wait_done() const {
    return sink.wait_for([](const std::vector<RecordedEvent>& events) {
      for (const auto& e : events)
        if (e.payload["phase"] == "done") return true;
      return false;
    });
  }
  // Line texts of the "log" events, leaving out the done event.
  std::vector<std::string> log_lines() const {
    std::vector<std::string> out;
    for (const auto& p : progress())
      if (p["phase"] == "log") out.push_back(p["line"]);
    return out;
  }
};

// Log events carry a null ok, and the done event carries an empty line.
Json log_event(const std::string& line) { return Json{{"phase", "log"}, {"line", line}, {"ok", nullptr}}; }
Json done_event(bool ok) { return Json{{"phase", "done"}, {"line", ""}, {"ok", ok}}; }

// Builds a 39-cell progress bar filled in proportion, rounded to nearest. For 8%, (39*8+50)/100 is
// 3 cells; for 54% it is 21; for 100% it is all 39.
std::string bar(int pct, const std::string& what) {
  const int n = (39 * pct + 50) / 100;
  return "[" + std::string(n, '=') + std::string(39 - n, ' ') + "] " + std::to_string(pct) + "% " + what;
}

const char* kImage = "system-images;android-34;google_apis;x86_64";

TEST(SetupTasks, InstallStreamsEachLineOnceThenOneDone) {
  AndroidSandbox android({"sdkmanager"});
  SetupHarness h;
  // Success here only means the task was started; its events are complete after wait_idle.
  ASSERT_TRUE(install_system_image(h.deps, kImage));
  ASSERT_TRUE(h.runtime.wait_idle(10s));
  const auto events = h.progress();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), done_event(true));
  const auto lines = h.log_lines();
  // Fifteen lines in all, redraws included, with the done event after them.
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines.front(), "License android-sdk-license:");
  // A blank output line is still sent, as an empty log line.
  EXPECT_EQ(lines[3], "");
  // The prompt has no line break; the first redraw continues its line. A redraw that repeats the
  // line before it is not sent again.
  EXPECT_EQ(lines[10], "Accept? (y/N): " + bar(1, "Downloading x86_64-34_r13.zip...    "));
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 11, lines.end()),
            (std::vector<std::string>{bar(8, "Downloading x86_64-34_r13.zip...    "),
                                      bar(54, "Downloading x86_64-34_r13.zip...    "),
                                      bar(92, "Unzipping... x86_64/system.img      "),
                                      bar(100, "Unzipping... x86_64/vendor.img      ")}));
  // The stdin the sandbox recorded is 20 answers of "y\n", 40 bytes in all.
  std::string answers;
  for (int i = 0; i < 20; ++i) answers += "y\n";
  ASSERT_EQ(answers.size(), 40u);
  EXPECT_EQ(android.calls(), (std::vector<FakeCall>{{"sdkmanager", {kImage}}, {"sdkmanager:stdin", {answers}}}));
}

// With FAKE_IGNORE_STDIN the tool never reads its answers. The task must still finish with the
// same 15 lines and a successful done.
TEST(SetupTasks, AToolThatNeverReadsItsStdinStillEnds) {
  AndroidSandbox android({"sdkmanager"});
  ScopedEnv ignore("FAKE_IGNORE_STDIN", "1");
  SetupHarness h;
  ASSERT_TRUE(install_system_image(h.deps, kImage));
  ASSERT_TRUE(h.runtime.wait_idle(10s));
  EXPECT_EQ(h.progress().back(), done_event(true));
  EXPECT_EQ(h.log_lines().size(), 15u);
}

TEST(SetupTasks, AFailingToolEndsWithOkFalse) {
  AndroidSandbox android({"sdkmanager"});
  SetupHarness h;
  ASSERT_TRUE(install_system_image(h.deps, "system-images;android-99;none;x86_64"));
  ASSERT_TRUE(h.runtime.wait_idle(10s));
  const auto events = h.progress();
  // Only the tool's one stderr line and a done event with ok false are expected.
  ASSERT_EQ(events.size(), 2u);  // stderr and the end may come in either order
  EXPECT_NE(std::find(events.begin(), events.end(), done_event(false)), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(),
                      log_event("Warning: Failed to find package 'system-images;android-99;none;x86_64'")),
            events.end());
}

// A tool with no output gives just the done event, even though it was handed "y\n" it never reads.
TEST(SetupTasks, SilentSuccessIsOneDoneEvent) {
  testing::ToolSandbox sandbox;
  const auto tool = sandbox.tool("quiet", "exit 0");
  SetupHarness h;
  ASSERT_TRUE(run_with_progress_events(h.deps, tool, {}, "y\n"));
  ASSERT_TRUE(h.runtime.wait_idle(10s));
  EXPECT_EQ(h.progress(), (std::vector<Json>{done_event(true)}));
}

// The tool exits while a child of it still holds one of its outputs, waiting for a signal: "done"
// does not wait for that child, whose later lines still follow it.
TEST(SetupTasks, DoneFollowsTheToolsExitWhileWhatItLeftRunningMayGoOn) {
  struct Case {
    const char* name;
    const char* child_holds;  // the redirections of the tool and of the child it leaves running
    const char* late_to;
  };
  // In the stderr case the tool first closes its stdout, so the background child keeps only stderr
  // and writes "late" there. In the stdout case the child keeps both outputs and writes to stdout.
  const Case cases[] = {
      {"stderr", "exec >&-;", ">&2"},
      {"stdout", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ToolSandbox sandbox;
    testing::TempDir dir;
    const auto go = dir / "go";
    // The \r\n checks that a trailing carriage return is stripped, so the line arrives as "out".
    const auto tool = sandbox.tool(
        "split", std::string("printf 'out\\r\\n'; ") + c.child_holds + " (while [ ! -e " + go.string() +
                     " ]; do /bin/sleep 0.02; done; echo late " + c.late_to + ") & exit 0");
    SetupHarness h;
    ASSERT_TRUE(run_with_progress_events(h.deps, tool, {}, ""));
    // The go file is created only after done was seen, so "late" can only come after done.
    ASSERT_TRUE(h.wait_done());
    testing::write_file(go, "");
    ASSERT_TRUE(h.runtime.wait_idle(10s));
    EXPECT_EQ(h.progress(), (std::vector<Json>{log_event("out"), done_event(true), log_event("late")}));
  }
}

TEST(SetupTasks, LongLinesComeInPiecesAndInvalidBytesAreReplaced) {
  testing::ToolSandbox sandbox;
  // seq output without line feeds makes one line of 2,288,895 bytes, the digits of 1 to 400000. It
  // is followed by "bad " and a lone 0xFF byte.
  const auto tool = sandbox.tool("long", "/usr/bin/seq 1 400000 | /usr/bin/tr -d '\\n'; printf '\\nbad \\377\\n'");
  SetupHarness h;
  ASSERT_TRUE(run_with_progress_events(h.deps, tool, {}, ""));
  ASSERT_TRUE(h.runtime.wait_idle(20s));
  const auto lines = h.log_lines();
  // The long line arrives as three pieces: two of exactly kSetupLinePiece bytes, then the rest.
  // The fourth line is the "bad" one.
  ASSERT_EQ(lines.size(), 4u);
  std::string expected;
  for (int i = 1; i <= 400000; ++i) expected += std::to_string(i);
  EXPECT_EQ(lines[0].size(), kSetupLinePiece);
  EXPECT_EQ(lines[1].size(), kSetupLinePiece);
  EXPECT_EQ(lines[0] + lines[1] + lines[2], expected);
  // The invalid byte becomes U+FFFD, whose UTF-8 form is EF BF BD.
  EXPECT_EQ(lines[3], "bad \xEF\xBF\xBD");
}

// Repeats are judged by whole lines: the equal pieces of one long line all go out, and so does a long
// line sent again, while a short line repeated is sent once.
TEST(SetupTasks, OnlyWholeLinesCountAsRepeats) {
  testing::ToolSandbox sandbox;
  // Two lines of 2,621,440 'a' bytes each, then "x" twice.
  const auto tool = sandbox.tool(
      "same", "for i in 1 2; do /usr/bin/head -c 2621440 /dev/zero | /usr/bin/tr '\\0' a; echo; done; echo x; echo x");
  SetupHarness h;
  ASSERT_TRUE(run_with_progress_events(h.deps, tool, {}, ""));
  ASSERT_TRUE(h.runtime.wait_idle(20s));
  const std::string piece(kSetupLinePiece, 'a');
  // Each long line splits into two full pieces plus this remainder.
  const std::string rest(2621440 - 2 * kSetupLinePiece, 'a');
  // Both long lines appear in full, but the second "x" is dropped.
  EXPECT_TRUE(h.log_lines() == (std::vector<std::string>{piece, piece, rest, piece, piece, rest, "x"}));
}

TEST(SetupTasks, AToolThatCannotStartSendsNothing) {
  SetupHarness h;
  // A path that does not exist fails at spawn. The error comes back directly and no event, not
  // even done, is sent.
  auto r = run_with_progress_events(h.deps, "/nonexistent/sdkmanager", {"x"}, "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "failed to spawn /nonexistent/sdkmanager: " + os_error_text(ENOENT));
  EXPECT_TRUE(h.progress().empty());
}

TEST(SetupTasks, CreateAvdArgumentsAndDeviceProfile) {
  struct Case {
    const char* name;
    std::optional<std::string> device;
    std::string profile;
  };
  // An absent, empty or whitespace-only device falls back to pixel_6. Any other value is passed as
  // it is, surrounding spaces included.
  const Case cases[] = {
      {"absent", std::nullopt, "pixel_6"},
      {"empty", "", "pixel_6"},
      {"blank", "  \t", "pixel_6"},
      {"given", "pixel_7", "pixel_7"},
      {"spaces kept", " pixel_7 ", " pixel_7 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AndroidSandbox android({"avdmanager"});
    SetupHarness h;
    ASSERT_TRUE(create_avd(h.deps, "My_AVD", kImage, c.device));
    ASSERT_TRUE(h.runtime.wait_idle(10s));
    // avdmanager is called with --force and receives "no\n" on its stdin.
    EXPECT_EQ(android.calls(),
              (std::vector<FakeCall>{
                  {"avdmanager", {"create", "avd", "-n", "My_AVD", "-k", kImage, "-d", c.profile, "--force"}},
                  {"avdmanager:stdin", {"no\n"}}}));
    EXPECT_EQ(h.progress().back(), done_event(true));
  }
}

TEST(SetupTasks, CreateAvdWithAnImageThatIsNotInstalled) {
  AndroidSandbox android({"avdmanager"});
  SetupHarness h;
  // avdmanager's complaint about the package reaches the log, and the task ends with ok false.
  ASSERT_TRUE(create_avd(h.deps, "My_AVD", "system-images;android-33;google_apis;x86_64", std::nullopt));
  ASSERT_TRUE(h.runtime.wait_idle(10s));
  const auto events = h.progress();
  EXPECT_NE(std::find(events.begin(), events.end(), done_event(false)), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(),
                      log_event("Error: Package path is not valid. Valid system image paths are:")),
            events.end());
}

TEST(SetupTasks, HostileValuesStartNothing) {
  AndroidSandbox android({"sdkmanager", "avdmanager"});
  SetupHarness h;
  // Each of these is refused with the same message naming it: flags, the empty string, another
  // package kind, a path step, whitespace, a line feed, an embedded NUL, a wrong prefix and a
  // trailing flag. The NUL case passes its length, 17, so the string does not end at the NUL.
  const std::string packages[] = {"--licenses", "--update", "", "platforms;android-34", "system-images;../x",
                                  "system-images;a b", "system-images;a\nb", std::string("system-images;a\0b", 17),
                                  "xsystem-images;a", "system-images;android-34 --licenses"};
  for (const auto& package : packages) {
    SCOPED_TRACE(package);
    EXPECT_EQ(install_system_image(h.deps, package).error().text, "invalid system image package: " + package);
    EXPECT_EQ(create_avd(h.deps, "ok", package, std::nullopt).error().text, "invalid system image package: " + package);
  }
  // AVD names that look like a flag or hold a slash are refused, and so is a device profile that
  // looks like a flag.
  EXPECT_EQ(create_avd(h.deps, "--force", kImage, std::nullopt).error().text, "invalid AVD name: --force");
  EXPECT_EQ(create_avd(h.deps, "a/b", kImage, std::nullopt).error().text, "invalid AVD name: a/b");
  EXPECT_EQ(create_avd(h.deps, "ok", kImage, "--sdcard").error().text, "invalid device profile: --sdcard");
  // Refusal happens before any tool starts, so nothing was called and no event was sent.
  EXPECT_TRUE(android.calls().empty());
  EXPECT_TRUE(h.progress().empty());
}

TEST(SetupTasks, MissingTools) {
  AndroidSandbox android({});
  SetupHarness h;
  // Only sdkmanager's message adds a hint about the command-line tools; avdmanager's does not.
  EXPECT_EQ(install_system_image(h.deps, kImage).error().text,
            "sdkmanager not found — install Android command-line tools");
  EXPECT_EQ(create_avd(h.deps, "A", kImage, std::nullopt).error().text, "avdmanager not found");
  EXPECT_TRUE(h.progress().empty());
}

// Waits until the file holds a pid and returns it.
pid_t read_pid(const std::filesystem::path& file) {
  // Polls up to 500 times at 10 ms, about 5 s, and gives 0 if no pid appears. The callers'
  // ASSERT_GT catches that.
  for (int i = 0; i < 500; ++i) {
    if (std::filesystem::exists(file)) {
      const auto text = testing::read_file(file);
      // Only text ending in a line feed is parsed, so a pid still being written is not read
      // half-way.
      if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
    }
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

TEST(SetupTasks, StoppingKillsTheToolAndEndsItsReader) {
  testing::ToolSandbox sandbox;
  testing::TempDir dir;
  const auto pid_file = dir / "pid";
  // exec keeps the shell's pid, so the pid written is that of the sleep that stop_all must kill.
  const auto tool = sandbox.tool("slow", "echo started; echo $$ >" + pid_file.string() + "; exec /bin/sleep 600");
  SetupHarness h;
  ASSERT_TRUE(run_with_progress_events(h.deps, tool, {}, ""));
  const pid_t pid = read_pid(pid_file);
  ASSERT_GT(pid, 0);
  h.tasks.stop_all();  // returns once the reader has ended
  EXPECT_EQ(testing::process_state(pid), std::nullopt);  // killed and reaped
  // The killed tool is reported as done with ok false, after its one line.
  EXPECT_EQ(h.progress(), (std::vector<Json>{log_event("started"), done_event(false)}));
  EXPECT_TRUE(h.runtime.wait_idle(10s));
}

// Ending the AppFixture must stop the install it started. process_state gives nullopt once the
// process is gone and reaped.
TEST(SetupTasks, TheApplicationsEndStopsRunningInstalls) {
  testing::ToolSandbox sandbox;
  testing::TempDir dir;
  const auto pid_file = dir / "pid";
  sandbox.tool("sdkmanager", "echo 'Accept? (y/N): '; echo $$ >" + pid_file.string() + "; exec /bin/sleep 600");
  pid_t pid = 0;
  {
    testing::AppFixture app;
    // The call answers null while sdkmanager keeps running in the background.
    const Reply r = app.call("install_system_image", Json{{"package", kImage}});
    ASSERT_TRUE(r.ok) << r.value.dump();
    EXPECT_EQ(r.value, Json(nullptr));
    pid = read_pid(pid_file);
    ASSERT_GT(pid, 0);
    // The tool must still be alive while the application runs, so the later check proves the
    // shutdown killed it.
    EXPECT_TRUE(testing::process_state(pid).has_value());
  }
  EXPECT_EQ(testing::process_state(pid), std::nullopt);  // killed and reaped before the context went
}

}  // namespace
}  // namespace zorv::devices
