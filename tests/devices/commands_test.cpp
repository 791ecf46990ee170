// The device commands through the real dispatcher, with the fake tools on PATH.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "android_sandbox.h"
#include "support/app_fixture.h"

namespace zorv::devices {
namespace {

using testing::AndroidSandbox;
using testing::FakeCall;
using testing::ScopedEnv;
using namespace std::chrono_literals;

TEST(DeviceCommands, RepliesThroughTheDispatcher) {
  AndroidSandbox android({"adb", "emulator", "sdkmanager", "avdmanager", "scrcpy"});
  testing::AppFixture app;
  struct Case {
    const char* command;
    Json args;
    bool ok;
    Json value;  // null: not compared
  };
  const Case cases[] = {
      {"list_adb_devices", Json::object(), true,
       Json::parse(R"([{"serial":"emulator-5554","state":"device","model":"sdk_gphone64_x86_64"},
                       {"serial":"emulator-5556","state":"offline"},{"serial":"R58M41ABCDE","state":"unauthorized"}])")},
      {"list_android_avds", Json::object(), true,
       Json::parse(R"([{"name":"Pixel_6_API_34","running":true},{"name":"Pixel_Tablet_API_35","running":true},
                       {"name":"Wear_OS_Round_API_33","running":false}])")},
      {"scrcpy_available", Json::object(), true, true},
      {"stop_emulator", {{"serial", "emulator-5554"}}, true, nullptr},
      {"input_tap", {{"serial", "emulator-5554"}, {"x", 1}, {"y", 2}}, true, nullptr},
      {"input_tap", {{"serial", "emulator-5554"}, {"x", 1.5}, {"y", 2}}, false,
       "invalid args `x` for command `input_tap`: invalid type: floating point `1.5`, expected i32"},
      {"input_text", {{"serial", "emulator-9999"}, {"text", "a"}}, false,
       {{"message", "adb: device 'emulator-9999' not found\n"}}},
      {"rotate_device", {{"serial", "emulator-5554"}, {"landscape", "yes"}}, false, nullptr},
      {"boot_avd_opts", {{"name", "Pixel_6_API_34"}, {"headless", true}, {"cold", false}, {"wipe", false}}, false,
       "invalid args `lowMemory` for command `boot_avd_opts`: command boot_avd_opts missing required key lowMemory"},
      {"boot_avd", {{"name", "-wipe-data"}}, false, {{"message", "invalid AVD name: -wipe-data"}}},
      {"delete_avd", {{"name", "Nope"}}, false, {{"message", "Error: There is no Android Virtual Device named 'Nope'."}}},
      {"install_system_image", {{"package", "--licenses"}}, false,
       {{"message", "invalid system image package: --licenses"}}},
      {"create_avd", {{"name", "A"}, {"package", "system-images;android-34;google_apis;x86_64"}, {"device", nullptr}},
       true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    const Reply r = app.call(c.command, c.args);
    EXPECT_EQ(r.ok, c.ok) << r.value.dump();
    if (!c.value.is_null()) {
      EXPECT_EQ(r.value, c.value);
      EXPECT_EQ(r.wire_text(), json_dump(c.value));  // also a reply written as text
    } else if (c.ok) {
      EXPECT_EQ(r.value, Json(nullptr));
    }
  }
  const Reply images = app.call("list_system_images");
  ASSERT_TRUE(images.ok);
  EXPECT_EQ(images.value.size(), 7u);
  const Reply shot = app.call("screenshot_android", {{"serial", "emulator-5554"}});
  ASSERT_TRUE(shot.ok);
  EXPECT_EQ(shot.value["w"], 1080);
  EXPECT_EQ(shot.value["mime"], "image/jpeg");
}

// The panel asks for both lists every few seconds and sends inputs as the user clicks: an adb that
// never answers holds up neither the other commands of the window nor the app's end.
TEST(DeviceCommands, AHangingAdbHoldsUpNoOtherCommandAndEndsWithTheApp) {
  AndroidSandbox android({"adb", "emulator", "scrcpy"});
  const auto pids_file = android.scratch() / "pids";
  ScopedEnv hang("FAKE_ADB_HANG", pids_file.string());
  auto app = std::make_unique<testing::AppFixture>();
  app->ctx().devices.timeouts.tool = 90s;  // far beyond the waits below: only the app's end stops adb
  auto devices = app->submit("list_adb_devices");
  auto avds = app->submit("list_android_avds");
  auto shot = app->submit("screenshot_android", {{"serial", "emulator-5554"}});
  const std::pair<const char*, Json> inputs[] = {
      {"input_tap", {{"serial", "emulator-5554"}, {"x", 1}, {"y", 2}}},
      {"input_swipe", {{"serial", "emulator-5554"}, {"x1", 1}, {"y1", 2}, {"x2", 3}, {"y2", 4}, {"ms", 100}}},
      {"input_key", {{"serial", "emulator-5554"}, {"keycode", "KEYCODE_BACK"}}},
      {"input_text", {{"serial", "emulator-5554"}, {"text", "hi"}}},
      {"rotate_device", {{"serial", "emulator-5554"}, {"landscape", true}}},
      {"stop_emulator", {{"serial", "emulator-5554"}}},
  };
  std::vector<std::future<Reply>> sent;
  for (const auto& [command, args] : inputs) sent.push_back(app->submit(command, args));
  // Each hanging adb writes its pids into the file it has just made (and emptied): wait for a whole line.
  pid_t shell = 0, sleeper = 0;
  for (int i = 0; i < 3000 && sleeper <= 0; ++i) {
    std::this_thread::sleep_for(10ms);
    std::error_code ec;
    if (!std::filesystem::exists(pids_file, ec)) continue;
    std::istringstream pids(testing::read_file(pids_file));
    if (!(pids >> shell >> sleeper)) sleeper = 0;
  }
  ASSERT_GT(sleeper, 0);

  const Reply other = app->call("scrcpy_available");
  EXPECT_TRUE(other.ok);
  EXPECT_EQ(devices.wait_for(0s), std::future_status::timeout);  // adb is still asked
  app.reset();
  ASSERT_EQ(devices.wait_for(0s), std::future_status::ready);
  ASSERT_EQ(avds.wait_for(0s), std::future_status::ready);
  ASSERT_EQ(shot.wait_for(0s), std::future_status::ready);
  EXPECT_FALSE(devices.get().ok);
  EXPECT_FALSE(shot.get().ok);
  for (auto& f : sent) {
    ASSERT_EQ(f.wait_for(0s), std::future_status::ready);
    EXPECT_FALSE(f.get().ok);
  }
  for (int i = 0; i < 3000 && !testing::process_gone_or_zombie(sleeper); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(testing::process_gone_or_zombie(sleeper));
}

}  // namespace
}  // namespace zorv::devices
