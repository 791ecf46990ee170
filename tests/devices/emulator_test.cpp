/*
 * Tests the Android device functions directly rather than through the dispatcher, each inside an
 * AndroidSandbox that puts only the chosen fake tools on PATH. Environment variables steer the
 * fakes: they make them wait for each other, stay offline, report a stopped adb daemon or keep a
 * boot running. Each test then checks the returned values or error texts, and the fake log shows
 * which tool runs actually happened and with which arguments. Functions that start a detached
 * process are checked with wait_for_calls, because their log lines can arrive after the call has
 * returned.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "android_sandbox.h"
#include "devices/adb.h"
#include "devices/emulator.h"
#include "devices/tools.h"

namespace zorv::devices {
namespace {

namespace fs = std::filesystem;
using testing::AndroidSandbox;
using testing::FakeCall;
using testing::ScopedEnv;

// Only bare AVD names are kept. Surrounding spaces and the trailing CR are trimmed, blank lines
// are dropped, and so is any line with an inner space (which removes both the INFO log line and
// "with space") or a leading '-'. Of the eight input lines, three names survive.
TEST(AvdListing, KeepsOnlyNamesOfTheListing) {
  EXPECT_EQ(parse_avd_names("INFO    | Storing crashdata in: /tmp/x, detection is enabled for process: 1\n"
                            "  Pixel_6_API_34  \r\n\n   \nMedium_Phone_API_36.0\nwith space\n-flag\nok-name\n"),
            (std::vector<std::string>{"Pixel_6_API_34", "Medium_Phone_API_36.0", "ok-name"}));
  // Empty output gives an empty list, not an error.
  EXPECT_TRUE(parse_avd_names("").empty());
}

// The emulators are matched to AVDs by the name that "adb -s SERIAL emu avd name" reports, so both
// emulator serials must be asked at the same time for the meeting fakes to answer.
TEST(AvdListing, RunningEmulatorsAreJoinedByTheNameTheyReport) {
  AndroidSandbox android({"adb", "emulator"});
  // Each fake emulator answers only once both were asked: asked one after another, the first would
  // never answer.
  const fs::path met = android.scratch() / "met";
  fs::create_directories(met);
  // The value is the meeting folder followed by the number of fakes that must arrive there, here
  // 2.
  ScopedEnv meet("FAKE_EMU_MEET", met.string() + " 2");
  // Two fake tools started side by side can take a while on a busy machine: the listing must not give up first.
  ToolTimeouts patient;
  // Widens only the per-serial name query timeout.
  patient.avd_name = std::chrono::seconds(300);
  auto avds = list_avds_with_state(patient);
  ASSERT_TRUE(avds) << avds.error().text;
  // emulator-5556 is offline and still asked; the unauthorized phone is not an emulator.
  EXPECT_EQ(*avds, (std::vector<AvdInfo>{{"Pixel_6_API_34", true}, {"Pixel_Tablet_API_35", true},
                                         {"Wear_OS_Round_API_33", false}}));
  auto calls = android.calls();
  // The concurrent queries log in any order, so the calls are sorted before they are compared.
  std::ranges::sort(calls);
  EXPECT_EQ(calls, (std::vector<FakeCall>{{"adb", {"-s", "emulator-5554", "emu", "avd", "name"}},
                                          {"adb", {"-s", "emulator-5556", "emu", "avd", "name"}},
                                          {"adb", {"devices"}},
                                          {"emulator", {"-list-avds"}}}));
  // An AvdInfo converts to JSON with the keys name and running, in that order.
  EXPECT_EQ(Json(*avds)[0].dump(), R"({"name":"Pixel_6_API_34","running":true})");
}

// A missing adb or a stopped adb daemon is not an error: the AVDs are still listed, all as not
// running. Only a missing emulator binary fails, and it fails both the listing and a launch.
TEST(AvdListing, WithoutAWorkingAdbNothingIsRunning) {
  const std::vector<AvdInfo> none_running = {
      {"Pixel_6_API_34", false}, {"Pixel_Tablet_API_35", false}, {"Wear_OS_Round_API_33", false}};
  {
    AndroidSandbox android({"emulator"});
    EXPECT_EQ(list_avds_with_state().value(), none_running);
  }
  {
    AndroidSandbox android({"emulator", "adb"});
    ScopedEnv down("FAKE_ADB_DAEMON_DOWN", "1");
    EXPECT_EQ(list_avds_with_state().value(), none_running);
  }
  {
    AndroidSandbox android({"adb"});
    EXPECT_EQ(list_avds_with_state().error().text, "Android emulator binary not found");
    EXPECT_EQ(launch_emulator("Pixel_6_API_34").error().text, "Android emulator binary not found");
  }
}

// FAKE_BOOT_SECONDS keeps the fake emulator booting, so adb sees emulator-5554 as offline with no
// model, and the listing must still count its AVD as running.
TEST(Emulator, ABootedAvdIsRunningWhileStillOffline) {
  AndroidSandbox android({"adb", "emulator"});
  ScopedEnv state("FAKE_STATE_DIR", android.scratch().string());
  ScopedEnv slow("FAKE_BOOT_SECONDS", "600");
  ASSERT_TRUE(launch_emulator("Pixel_6_API_34"));
  // The launch is detached, so the test waits until the emulator has logged its run before
  // querying adb.
  android.wait_for_calls(1);
  EXPECT_EQ(query_adb_devices().value(), (std::vector<AdbDevice>{{"emulator-5554", "offline", std::nullopt}}));
  auto avds = list_avds_with_state();
  ASSERT_TRUE(avds);
  EXPECT_EQ(avds->at(0), (AvdInfo{"Pixel_6_API_34", true}));
  EXPECT_FALSE(avds->at(1).running);
}

// Every combination of the four BootOptions flags is booted, and the logged arguments are compared
// with an expected list built alongside. For example, bits = 1 sets only the first flag and must
// give the same list as the emulator_boot_args check above it: -avd, the name, -no-window, then
// the four low-overhead arguments.
TEST(Emulator, BootArgumentsForEveryFlagSet) {
  EXPECT_EQ(emulator_boot_args("P", {true, false, false, false}),
            (std::vector<std::string>{"-avd", "P", "-no-window", "-no-boot-anim", "-no-audio", "-gpu", "auto"}));
  AndroidSandbox android({"emulator"});
  std::vector<std::vector<std::string>> expected;
  for (int bits = 0; bits < 16; ++bits) {
    const BootOptions o{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
    SCOPED_TRACE(bits);
    ASSERT_TRUE(boot_avd_with_options("Pixel_6_API_34", o));
    // The calls of detached emulators may land in any order; wait for each before the next.
    ASSERT_EQ(android.wait_for_calls(expected.size() + 1).size(), expected.size() + 1);
    std::vector<std::string> args = {"-avd", "Pixel_6_API_34"};
    if (o.headless) args.push_back("-no-window");
    if (o.cold) args.push_back("-no-snapshot-load");
    if (o.wipe) args.push_back("-wipe-data");
    // Headless and low-memory boots share the same four extra arguments, and each appears at most
    // once even when both flags are set.
    if (o.headless || o.low_memory) args.insert(args.end(), {"-no-boot-anim", "-no-audio", "-gpu", "auto"});
    expected.push_back(args);
    EXPECT_EQ(android.calls().back(), (FakeCall{"emulator", args}));
  }
  // launch_emulator passes only -avd and the name, which makes it the 17th logged run after the 16
  // option boots.
  ASSERT_TRUE(launch_emulator("Pixel_6_API_34"));
  EXPECT_EQ(android.wait_for_calls(17).back(), (FakeCall{"emulator", {"-avd", "Pixel_6_API_34"}}));
}

// Every invalid name is refused with the same message by launch, boot-with-options and delete, and
// the empty log at the end shows that no tool ran for any of them.
TEST(Emulator, HostileNamesStartNothing) {
  AndroidSandbox android({"emulator", "avdmanager"});
  // Covers an empty name, a leading dash, a space, path parts, shell characters, an embedded NUL
  // (the string is built with length 3 so the NUL survives) and bytes outside ASCII.
  const std::string names[] = {"", "-wipe-data", "a b", "../x", "x;y", "x$(id)", std::string("x\0y", 3), "Pix\xC3\xA9l"};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(launch_emulator(name).error().text, "invalid AVD name: " + name);
    EXPECT_EQ(boot_avd_with_options(name, {true, true, true, true}).error().text, "invalid AVD name: " + name);
    EXPECT_EQ(delete_avd(name).error().text, "invalid AVD name: " + name);
  }
  EXPECT_TRUE(android.calls().empty());
}

TEST(Emulator, AStartFailureNamesTheAvd) {
  // A bare ToolSandbox is enough here: the file named emulator is found but cannot be executed, so
  // the start error is prefixed with the AVD name.
  testing::ToolSandbox sandbox;
  testing::write_file(sandbox.bin() / "emulator", "not a program");  // a regular file that cannot run
  auto r = launch_emulator("Pixel_6_API_34");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text.starts_with("failed to boot AVD 'Pixel_6_API_34': ")) << r.error().text;
}

// The emulator finds an AVD through NAME.ini in its AVD folder; one whose folder or config.ini is gone
// only makes the emulator end at once, unseen (its output goes nowhere): such a boot is refused with why.
TEST(Emulator, AnAvdWhoseFilesAreGoneIsNotStarted) {
  // Each case builds an AVD home, an optional Foo.ini and an optional Foo.avd folder with
  // config.ini. It then expects either a start or an error naming the missing part.
  struct Case {
    const char* name;
    bool avd_home_set;   // ANDROID_AVD_HOME names a folder of its own, else ~/.android/avd
    std::string ini;     // NAME.ini; "" for none, @DIR@ being the AVD folder
    bool folder, config; // whether Foo.avd and its config.ini exist
    std::string error;   // after "failed to boot AVD 'Foo': ", @DIR@ as above; "" for a start
  };
  const Case cases[] = {
      {"complete", false, "avd.ini.encoding=UTF-8\npath=@DIR@\ntarget=android-34\n", true, true, ""},
      {"no config.ini", false, "avd.ini.encoding=UTF-8\npath=@DIR@\ntarget=android-34\n", true, false, "@DIR@/config.ini is missing"},
      {"no folder", false, "path=@DIR@\n", false, false, "its folder @DIR@ is missing"},
      {"a moved folder found by path.rel", false, "path=/nowhere/Foo.avd\npath.rel=avd/Foo.avd\n", true, true, ""},
      {"crlf lines", false, "path=@DIR@\r\n", true, false, "@DIR@/config.ini is missing"},
      {"ANDROID_AVD_HOME", true, "path=@DIR@\n", true, false, "@DIR@/config.ini is missing"},
      {"no NAME.ini: the emulator decides", false, "", false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AndroidSandbox android({"emulator"});
    // The Android home variables are cleared so that only ANDROID_AVD_HOME, or the sandbox home's
    // .android/avd, decides where Foo.ini is looked up.
    ScopedEnv env;
    env.set("ANDROID_USER_HOME", nullptr);
    env.set("ANDROID_EMULATOR_HOME", nullptr);
    const auto home = c.avd_home_set ? android.scratch() / "avds" : android.sandbox().home() / ".android" / "avd";
    env.set("ANDROID_AVD_HOME", c.avd_home_set ? std::optional(home.string()) : std::nullopt);
    const auto dir = home / "Foo.avd";
    // Replaces every @DIR@ with the real AVD folder, both in the ini text and in the expected
    // error.
    const auto fill = [&](std::string t) {
      for (auto at = t.find("@DIR@"); at != std::string::npos; at = t.find("@DIR@")) t.replace(at, 5, dir.string());
      return t;
    };
    std::filesystem::create_directories(home);
    // An empty ini string means no Foo.ini is written, which leaves the decision to the emulator
    // itself.
    if (!c.ini.empty()) testing::write_file(home / "Foo.ini", fill(c.ini));
    if (c.folder) std::filesystem::create_directories(dir);
    if (c.config) testing::write_file(dir / "config.ini", "hw.lcd.width=1080\n");
    // Both start paths must check the files the same way.
    for (bool with_options : {false, true}) {
      auto r = with_options ? boot_avd_with_options("Foo", {true, false, false, false}) : launch_emulator("Foo");
      if (c.error.empty()) {
        EXPECT_TRUE(r) << r.error().text;
      } else {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text, "failed to boot AVD 'Foo': " + fill(c.error));
      }
    }
    // A start logs one run for each of the two paths; a refusal must not run the emulator at all.
    if (c.error.empty()) EXPECT_EQ(android.wait_for_calls(2).size(), 2u);
    else EXPECT_TRUE(android.calls().empty());
  }
}

// delete_avd calls "avdmanager delete avd -n NAME", and on failure it returns avdmanager's own
// message text as the error.
TEST(DeleteAvd, SuccessAndAvdmanagersOwnError) {
  AndroidSandbox android({"avdmanager"});
  EXPECT_TRUE(delete_avd("Pixel_6_API_34"));
  auto missing = delete_avd("Foo");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "Error: There is no Android Virtual Device named 'Foo'.");
  EXPECT_EQ(android.calls(), (std::vector<FakeCall>{{"avdmanager", {"delete", "avd", "-n", "Pixel_6_API_34"}},
                                                    {"avdmanager", {"delete", "avd", "-n", "Foo"}}}));
}

TEST(DeleteAvd, WithoutAvdmanager) {
  // An empty tool list leaves PATH with no avdmanager.
  AndroidSandbox android({});
  EXPECT_EQ(delete_avd("Pixel_6_API_34").error().text, "avdmanager not found");
}

// The search order inside the SDK is cmdline-tools/latest/bin, then cmdline-tools/bin, then
// tools/bin, with the plain name preferred over .bat. A numbered folder is used only when PATH has
// no sdkmanager, and the highest number wins: 12.0 beats 9.0 numerically, while 13.0 lacks
// sdkmanager. Any other folder such as latest-2 comes after the numbered ones.
TEST(SdkTools, FoundUnderTheSdkInOrderElseOnPath) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // under the SDK
    std::string expected;            // relative to the SDK, or "PATH"
    bool on_path = true;             // sdkmanager on PATH too
  };
  const Case cases[] = {
      {"latest", {"cmdline-tools/latest/bin/sdkmanager", "tools/bin/sdkmanager"}, "cmdline-tools/latest/bin/sdkmanager"},
      {"only the .bat", {"cmdline-tools/latest/bin/sdkmanager.bat"}, "cmdline-tools/latest/bin/sdkmanager.bat"},
      {"both", {"cmdline-tools/latest/bin/sdkmanager.bat", "cmdline-tools/latest/bin/sdkmanager"},
       "cmdline-tools/latest/bin/sdkmanager"},
      {"unversioned", {"cmdline-tools/bin/sdkmanager", "tools/bin/sdkmanager"}, "cmdline-tools/bin/sdkmanager"},
      {"old tools", {"tools/bin/sdkmanager"}, "tools/bin/sdkmanager"},
      {"none in the SDK", {"cmdline-tools/latest/bin/avdmanager"}, "PATH"},
      // A version the SDK manager installed under its own number instead of "latest".
      {"numbered folders only",
       {"cmdline-tools/9.0/bin/sdkmanager", "cmdline-tools/12.0/bin/sdkmanager", "cmdline-tools/13.0/bin/avdmanager",
        "cmdline-tools/latest-2/bin/sdkmanager"},
       "cmdline-tools/12.0/bin/sdkmanager", false},
      {"a numbered folder and PATH", {"cmdline-tools/12.0/bin/sdkmanager"}, "PATH"},
      {"an unnumbered folder", {"cmdline-tools/latest-2/bin/sdkmanager"}, "cmdline-tools/latest-2/bin/sdkmanager", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ToolSandbox sandbox;
    testing::TempDir sdk;
    ScopedEnv home("ANDROID_HOME", sdk.path().string());
    for (const auto& f : c.files) testing::write_file(sdk / f, "");
    // With on_path set, the fake sdkmanager on PATH is the expected result for "PATH" cases.
    const auto on_path = c.on_path ? sandbox.tool("sdkmanager", "exit 0") : fs::path();
    EXPECT_EQ(locate_sdk_cmdline_tool("sdkmanager"), c.expected == "PATH" ? on_path : sdk / c.expected);
  }
  // With no SDK variable set and nothing on PATH, no path is returned.
  testing::ToolSandbox nothing;
  EXPECT_EQ(locate_sdk_cmdline_tool("avdmanager"), std::nullopt);
}

// Without scrcpy the availability check is false and a launch fails with an install hint. With it,
// the launch runs detached, with the serial and --no-audio.
TEST(Scrcpy, AvailabilityAndLaunch) {
  {
    AndroidSandbox android({});
    EXPECT_FALSE(scrcpy_available());
    EXPECT_EQ(launch_scrcpy("emulator-5554").error().text, "scrcpy not installed — `brew install scrcpy`");
  }
  AndroidSandbox android({"scrcpy"});
  EXPECT_TRUE(scrcpy_available());
  ASSERT_TRUE(launch_scrcpy("emulator-5554"));
  EXPECT_EQ(android.wait_for_calls(1), (std::vector<FakeCall>{{"scrcpy", {"-s", "emulator-5554", "--no-audio"}}}));
}

}  // namespace
}  // namespace zorv::devices
