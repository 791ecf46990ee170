/*
 * Tests the adb wrapper in two ways. First, it checks parse_adb_devices on listing text. Second,
 * it runs query_adb_devices, stop_emulator and the input and rotate commands against a fake adb
 * from AndroidSandbox, which records each call's argv. FAKE_* environment variables switch the
 * fake into failing, hanging or daemon-down behaviour for the length of a ScopedEnv. Quoted words
 * are also run through a real /bin/sh, to prove they come out literally. Further tests cover the
 * kill on timeout and an optional smoke run of the machine's own adb.
 */
#include <gtest/gtest.h>

#include <thread>

#include "android_sandbox.h"
#include "devices/adb.h"
#include "devices/records.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace zorv::devices {
namespace {

using namespace std::chrono_literals;
using testing::AndroidSandbox;
using testing::FakeCall;
using testing::ScopedEnv;

TEST(AdbDevices, RowsOfTheListing) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<AdbDevice> devices;
  };
  // The cases show the parsing rules. The first line is dropped whatever it says, and daemon notes
  // starting with "*" are never devices. Columns split on spaces or tabs, blank lines are skipped
  // and CR is removed. A serial alone gets the state "unknown" and no model. Every leading
  // "model:" is stripped from the model column, so "model:" alone gives an empty model and a
  // following word is ignored.
  const Case cases[] = {
      {"heading only", "List of devices attached\n\n", {}},
      {"the first line is dropped whatever it says", "emulator-5554 device\n", {}},
      {"columns", "List\nemulator-5554 device product:sdk model:Pixel_6 device:emu\n",
       {{"emulator-5554", "device", "Pixel_6"}}},
      {"serial alone", "List\n  R58M41ABCDE  \n", {{"R58M41ABCDE", "unknown", std::nullopt}}},
      {"an empty model", "List\nemulator-5554 device model: x\n", {{"emulator-5554", "device", ""}}},
      {"every leading model: goes", "List\nA device model:model:P\n", {{"A", "device", "P"}}},
      // Older adb wrote its daemon's start to stdout, after the heading or before it.
      {"the daemon's notes after the heading",
       "List of devices attached\n* daemon not running. starting it now on port 5037 *\n* daemon started successfully *\n"
       "emulator-5554          device product:sdk model:Pixel_6 device:emu\n",
       {{"emulator-5554", "device", "Pixel_6"}}},
      {"the daemon's notes before the heading",
       "* daemon not running; starting now at tcp:5037\n* daemon started successfully\nList of devices attached\n"
       "R58M41ABCDE\tunauthorized\n",
       {{"R58M41ABCDE", "unauthorized", std::nullopt}}},
      {"tabs, blank lines and crlf", "List\r\n\r\nA\tdevice\r\n \t \nB\toffline\r\n",
       {{"A", "device", std::nullopt}, {"B", "offline", std::nullopt}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_adb_devices(c.text), c.devices);
  }
  // A missing model is left out of the JSON, while an empty model is written.
  EXPECT_EQ(Json(AdbDevice{"A", "device", std::nullopt}).dump(), R"({"serial":"A","state":"device"})");
  EXPECT_EQ(Json(AdbDevice{"A", "device", ""}).dump(), R"({"serial":"A","state":"device","model":""})");
}

TEST(AdbDevices, RecordedListingThroughAdb) {
  AndroidSandbox android({"adb"});
  auto devices = query_adb_devices();
  ASSERT_TRUE(devices) << devices.error().text;
  EXPECT_EQ(*devices, (std::vector<AdbDevice>{{"emulator-5554", "device", "sdk_gphone64_x86_64"},
                                              {"emulator-5556", "offline", std::nullopt},
                                              {"R58M41ABCDE", "unauthorized", std::nullopt}}));
  // The listing is asked for with -l, which adds the model columns.
  EXPECT_EQ(android.calls(), (std::vector<FakeCall>{{"adb", {"devices", "-l"}}}));
}

TEST(AdbDevices, ADaemonThatCannotStartIsAnErrorNotDevices) {
  AndroidSandbox android({"adb"});
  ScopedEnv down("FAKE_ADB_DAEMON_DOWN", "1");
  // With the daemon down, the fake's output becomes the error text as adb wrote it, instead of an
  // empty device list.
  auto devices = query_adb_devices();
  ASSERT_FALSE(devices);
  EXPECT_EQ(devices.error().text,
            "* daemon not running; starting now at tcp:5037\ncould not read ok from ADB Server\n* failed to start "
            "daemon\nadb: failed to check server version: cannot connect to daemon");
}

TEST(Adb, WithoutAdbEveryRunSaysSo) {
  AndroidSandbox android({});
  // With no adb to find, each command fails with the same message.
  EXPECT_EQ(query_adb_devices().error().text, "adb not found");
  EXPECT_EQ(stop_emulator("emulator-5554").error().text, "adb not found");
  EXPECT_EQ(input_tap("emulator-5554", 1, 2).error().text, "adb not found");
  EXPECT_EQ(rotate_device("emulator-5554", true).error().text, "adb not found");
}

TEST(Adb, StopEmulatorIgnoresWhatAdbSays) {
  AndroidSandbox android({"adb"});
  EXPECT_TRUE(stop_emulator("emulator-5554"));
  EXPECT_TRUE(stop_emulator("emulator-9999"));  // adb: device not found, exit 1
  EXPECT_EQ(android.calls(), (std::vector<FakeCall>{{"adb", {"-s", "emulator-5554", "emu", "kill"}},
                                                    {"adb", {"-s", "emulator-9999", "emu", "kill"}}}));
}

// What the device's shell makes of one word: run through a real /bin/sh in an empty folder.
std::string device_shell_echo(const std::string& word, const std::filesystem::path& cwd) {
  platform::ProcessSpec spec;
  // The word is pasted unquoted into the script, so the shell parses it as the device's shell
  // would. Running in an empty folder makes any file created by a command inside the word visible.
  spec.argv = {"/bin/sh", "-c", "printf %s " + word};
  spec.cwd = cwd;
  auto out = platform::run_process(spec);
  EXPECT_TRUE(out && out->success());
  return out ? out->stdout_text : "";
}

TEST(AdbInput, ArgvAndQuotedWordsReachTheDeviceShellLiterally) {
  struct Case {
    const char* name;
    std::function<Status()> run;
    std::vector<std::string> shell_args;  // after "-s", serial, "shell"
    std::string literal;                  // what the last word must come out as, when quoted
  };
  const std::string s = "emulator-5554";
  // Numbers go out as separate argv items, and negatives are kept. Key names and text are wrapped
  // in single quotes, with a quote inside written as '\''. Spaces in text become %s before
  // quoting.
  const Case cases[] = {
      {"tap", [&] { return input_tap(s, 10, 20); }, {"input", "tap", "10", "20"}, ""},
      {"negative tap", [&] { return input_tap(s, -5, 0); }, {"input", "tap", "-5", "0"}, ""},
      {"swipe of 0 ms", [&] { return input_swipe(s, 1, 2, 3, -4, 0); }, {"input", "swipe", "1", "2", "3", "-4", "0"}, ""},
      {"key", [&] { return input_key(s, "KEYCODE_HOME"); }, {"input", "keyevent", "'KEYCODE_HOME'"}, "KEYCODE_HOME"},
      {"key with a command", [&] { return input_key(s, "3 $(touch x)"); }, {"input", "keyevent", "'3 $(touch x)'"},
       "3 $(touch x)"},
      {"key with a quote", [&] { return input_key(s, "'; touch x &"); }, {"input", "keyevent", "''\\''; touch x &'"},
       "'; touch x &"},
      {"spaces", [&] { return input_text(s, "a b c"); }, {"input", "text", "'a%sb%sc'"}, "a%sb%sc"},
      {"no spaces", [&] { return input_text(s, "hello"); }, {"input", "text", "'hello'"}, "hello"},
      {"empty", [&] { return input_text(s, ""); }, {"input", "text", "''"}, ""},
      {"quote, semicolon, ampersand", [&] { return input_text(s, "'; touch x &"); },
       {"input", "text", "''\\'';%stouch%sx%s&'"}, "';%stouch%sx%s&"},
      {"backquotes and dollars", [&] { return input_text(s, "`id`$HOME\\"); }, {"input", "text", "'`id`$HOME\\'"},
       "`id`$HOME\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AndroidSandbox android({"adb"});
    ASSERT_TRUE(c.run());
    std::vector<std::string> argv = {"-s", s, "shell"};
    argv.insert(argv.end(), c.shell_args.begin(), c.shell_args.end());
    EXPECT_EQ(android.calls(), (std::vector<FakeCall>{{"adb", argv}}));
    // Unquoted numeric cases have nothing to echo. The empty text is still checked, because its ''
    // must come out empty.
    if (c.literal.empty() && c.shell_args.back() != "''") continue;
    testing::TempDir cwd;
    EXPECT_EQ(device_shell_echo(c.shell_args.back(), cwd.path()), c.literal);
    // The folder is still empty, so no command inside the word ran.
    EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));
  }
}

TEST(AdbInput, RotationTurnsAutoRotationOffFirst) {
  for (bool landscape : {true, false}) {
    SCOPED_TRACE(landscape);
    AndroidSandbox android({"adb"});
    ASSERT_TRUE(rotate_device("emulator-5554", landscape));
    // Auto-rotation is turned off before the rotation is set. Landscape gives user_rotation 1, and
    // portrait gives 0.
    EXPECT_EQ(android.calls(),
              (std::vector<FakeCall>{
                  {"adb", {"-s", "emulator-5554", "shell", "settings", "put", "system", "accelerometer_rotation", "0"}},
                  {"adb", {"-s", "emulator-5554", "shell", "settings", "put", "system", "user_rotation",
                           landscape ? "1" : "0"}}}));
  }
}

TEST(AdbInput, FailuresAreAdbsStderrUnchanged) {
  {
    AndroidSandbox android({"adb"});
    // The fake's shell call fails with this stderr.
    ScopedEnv error("FAKE_SHELL_ERROR", "cmd: Failure calling service settings\n");
    auto r = rotate_device("emulator-5554", true);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "cmd: Failure calling service settings\n");
    // The first settings call failed, so the second is never made.
    EXPECT_EQ(android.calls().size(), 1u);  // the rotation itself is not tried
  }
  {
    AndroidSandbox android({"adb"});
    // The fake treats these serials as missing and offline, and the trailing line feed of stderr
    // is kept.
    EXPECT_EQ(input_tap("emulator-9999", 1, 1).error().text, "adb: device 'emulator-9999' not found\n");
    EXPECT_EQ(input_tap("emulator-5556", 1, 1).error().text, "adb: device offline\n");
  }
  {
    testing::ToolSandbox bare;
    // A tool that exits 1 silently leaves an empty error text, because nothing is added to stderr.
    bare.tool("adb", "exit 1");
    auto r = input_key("emulator-5554", "3");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "");
  }
}

TEST(AdbInput, ANulInTheTextStartsNothing) {
  AndroidSandbox android({"adb"});
  // argv strings cannot hold a NUL, so the process fails to start. The error gets a prefix, and
  // the fake records no call.
  auto r = input_text("emulator-5554", std::string("a\0b", 3));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text.starts_with("adb shell failed: ")) << r.error().text;
  EXPECT_TRUE(android.calls().empty());
}

TEST(Adb, ATimedOutRunLeavesNoProcess) {
  AndroidSandbox android({"adb"});
  const auto pids_file = android.scratch() / "pids";
  // The fake writes its shell's pid and a child's pid to this file, then hangs.
  ScopedEnv hang("FAKE_ADB_HANG", pids_file.string());
  const ToolTimeouts quick{5s, 5s, 5s};  // ample for the fake to note its processes, also on a busy machine
  auto r = input_tap("emulator-5554", 1, 1, quick);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, AppError::Kind::TimedOut);
  EXPECT_EQ(r.error().text, "adb timed out after 5 s");
  std::istringstream pids(testing::read_file(pids_file));
  pid_t shell = 0, sleeper = 0;
  pids >> shell >> sleeper;
  ASSERT_GT(shell, 0);
  ASSERT_GT(sleeper, 0);
  // Waits up to 3000 × 10 ms, which is 30 s, for the child to end.
  for (int i = 0; i < 3000 && !testing::process_gone_or_zombie(sleeper); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(testing::process_state(shell), std::nullopt);  // killed and reaped
  EXPECT_TRUE(testing::process_gone_or_zombie(sleeper));   // its child went with the group

  // FAKE_ADB_HANG is still set, so the listing hangs too and times out the same way.
  auto devices = query_adb_devices(quick);
  ASSERT_FALSE(devices);
  EXPECT_EQ(devices.error().kind, AppError::Kind::TimedOut);
}

// The real adb of the machine, when there is one: its listing parses, and its server is stopped again.
TEST(RealAdb, SmokeListsDevicesAndStopsItsServer) {
  auto adb = platform::find_in_path("adb");
  if (!adb) GTEST_SKIP() << "no adb on this machine";
  testing::ToolSandbox sandbox;
  // Linking the real adb into the sandbox's bin makes it the one that is found.
  std::filesystem::create_symlink(*adb, sandbox.bin() / "adb");
  auto devices = query_adb_devices();
  platform::ProcessSpec stop;
  stop.argv = {adb->string(), "kill-server"};
  (void)platform::run_process(stop);
  ASSERT_TRUE(devices) << devices.error().text;
}

}  // namespace
}  // namespace zorv::devices
