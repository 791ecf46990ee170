// The Devices panel with the fake adb, emulator and SDK tools: devices listed, an AVD booted and
// stopped, its screen tapped where it was clicked; a system image installed with its output streaming;
// the iOS controls, each showing what its command answers on this system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "ui/device_tools.h"
#include "ui/journey.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;

// The adb runs that typed on the device: ["input", "tap", "540", "1200"] and the like.
std::vector<std::vector<std::string>> device_inputs(const std::filesystem::path& log) {
  std::vector<std::vector<std::string>> out;
  for (const auto& c : read_fake_log(log))
    if (c.tool == "adb" && c.args.size() > 4 && c.args[2] == "shell" && c.args[3] == "input")
      out.emplace_back(c.args.begin() + 3, c.args.end());
  return out;
}

// A tap near (x, y): a CSS pixel on the reduced picture is about four of the device's.
::testing::AssertionResult taps_near(const std::vector<std::string>& input, int x, int y) {
  if (input.size() != 4 || input[1] != "tap") return ::testing::AssertionFailure() << "not a tap";
  const int ax = std::stoi(input[2]), ay = std::stoi(input[3]);
  if (std::abs(ax - x) > 8 || std::abs(ay - y) > 8)
    return ::testing::AssertionFailure() << "tap at " << ax << "," << ay << ", not near " << x << "," << y;
  return ::testing::AssertionSuccess();
}

// Starts the app with a project and shows its Devices panel, its first listing perhaps still on the way.
void show_devices(Journey& j) {
  j.configure_provider();  // else the app opens on its set-up
  j.invoke("import_project", {{"path", j.make_project("demo_app").string()}});
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  ASSERT_TRUE(ui.wait_for_named("textbox", "Message the agent"));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Devices")));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.id === 'view-title' && document.activeElement.textContent === 'Devices'"));
}

// The same, once the first listing is in.
void open_devices(Journey& j) {
  ASSERT_NO_FATAL_FAILURE(show_devices(j));
  auto& ui = j.ui();
  // The first poll's rows push the set-up below them down: a click aimed before they are in
  // lands on whatever moved under it.
  ASSERT_TRUE(ui.wait_until("performance.getEntriesByName('zorv:device-poll').length >= 1", 30s));
}

// Without the SDK's tools each list says which tool is missing and leads to the Doctor, whose checks
// say the same.
TEST(DevicesJourneys, WithoutTheSdkToolsEachListNamesTheMissingToolAndLeadsToTheDoctor) {
  DeviceTools tools({});
  Journey j("devices-no-sdk");
  REQUIRE_JOURNEY(j);
  ASSERT_NO_FATAL_FAILURE(open_devices(j));
  auto& ui = j.ui();
  const std::string alerts = "[...document.querySelectorAll('[aria-labelledby=adb-title] [role=alert], [aria-labelledby=avds-title] [role=alert]')].map((a) => a.innerText)";
  auto said = ui.wait_until(alerts + ".length === 2", 30s);
  ASSERT_TRUE(said) << why(said) << *ui.script("return document.querySelector('.devices').innerText;");
  EXPECT_EQ(*ui.script("return " + alerts + ";"),
            Json::array({"adb not found Check the toolchain in Doctor", "Android emulator binary not found Check the toolchain in Doctor"}));
  j.screenshot("no-sdk");
  // The Run panel's device list, which falls back to the web preview, leads there too.
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Run")));
  auto run_said = ui.wait_until("document.querySelector('.run .controls')?.innerText.includes('adb not found')", 30s);
  ASSERT_TRUE(run_said) << why(run_said);
  auto doctor = ui.find_named("link", "Check the toolchain in Doctor");
  EXPECT_TRUE(doctor) << why(doctor) << *ui.script("return document.querySelector('.run .controls').innerText;");
  ASSERT_TRUE(ui.click(*ui.find_named("link", "Devices")));
  ASSERT_TRUE(ui.wait_until(alerts + ".length === 2", 30s));
  ASSERT_TRUE(ui.click(*ui.find("[aria-labelledby=adb-title] [role=alert] a")));
  ASSERT_TRUE(ui.wait_until("location.hash === '#/doctor'"));
  ASSERT_TRUE(ui.click(*ui.wait_for(".doctor .view-head button")));
  auto checked = ui.wait_until("[...document.querySelectorAll('.checks tr')].some((r) => r.innerText.includes('ADB') && r.innerText.includes('adb not found'))", 60s);
  EXPECT_TRUE(checked) << why(checked) << *ui.script("return document.querySelector('main').innerText;");
}

TEST(DevicesJourneys, AnAvdBootsShowsItsScreenTakesTapsAndStops) {
  DeviceTools tools({"adb", "emulator", "scrcpy"});
  std::filesystem::create_directories(tools.dir() / "state");
  tools.env().set("FAKE_STATE_DIR", (tools.dir() / "state").string());
  tools.env().set("FAKE_TAP_SECONDS", "1");
  Journey j("devices");
  REQUIRE_JOURNEY(j);
  ASSERT_NO_FATAL_FAILURE(open_devices(j));
  auto& ui = j.ui();

  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('No device is connected')", 30s));
  auto boot = ui.wait_for_named("button", "Boot Pixel_6_API_34", 30s);
  ASSERT_TRUE(boot) << why(boot) << *ui.script("return document.body.innerText;");
  j.screenshot("listed");
  ASSERT_TRUE(ui.click(*boot));

  // The booted emulator shows up online, its AVD running; the Boot pressed is disabled, and its focus
  // went to the list's heading rather than out of the page.
  auto screen = ui.wait_for_named("button", "Show the screen of emulator-5554", 30s);
  ASSERT_TRUE(screen) << why(screen);
  ASSERT_TRUE(ui.wait_until("[...document.querySelectorAll('tr')].some((r) => r.innerText.includes('Pixel_6_API_34') && r.innerText.includes('Running'))", 30s));
  auto kept = ui.wait_until("document.activeElement?.id === 'avds-title'", 30s);
  EXPECT_TRUE(kept) << why(kept) << *ui.active_name();
  const auto calls = read_fake_log(tools.log());
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const FakeCall& c) {
    return c.tool == "emulator" && c.args == std::vector<std::string>{"-avd", "Pixel_6_API_34"};
  }));

  // The screen: a click taps the device at the point scaled to its 1080 x 2400 pixels.
  ASSERT_TRUE(ui.click(*screen));
  auto picture = ui.wait_for(".picture img", 30s);
  ASSERT_TRUE(picture) << why(picture);
  ASSERT_TRUE(ui.wait_until("document.querySelector('.picture img').complete && document.querySelector('.picture img').naturalWidth > 0"));
  j.screenshot("screen");
  // WebDriver clicks the middle of what is in view: the whole picture, then.
  ASSERT_TRUE(ui.script("document.querySelector('.picture').scrollIntoView({ block: 'center' });"));
  ASSERT_TRUE(ui.click(*picture));
  ASSERT_TRUE(eventually([&] { return device_inputs(tools.log()).size() == 1; }, 30s));
  EXPECT_TRUE(taps_near(device_inputs(tools.log())[0], 540, 1200));
  // A press a quarter across and three quarters down, then a drag up the screen.
  ASSERT_TRUE(ui.script(R"js(
    const img = document.querySelector('.picture img');
    const r = img.getBoundingClientRect();
    const at = (fx, fy) => ({ clientX: r.left + r.width * fx, clientY: r.top + r.height * fy, button: 0, pointerId: 7, bubbles: true });
    img.dispatchEvent(new PointerEvent('pointerdown', at(0.25, 0.75)));
    img.dispatchEvent(new PointerEvent('pointerup', at(0.25, 0.75)));
    setTimeout(() => {
      img.dispatchEvent(new PointerEvent('pointerdown', at(0.5, 0.8)));
      img.dispatchEvent(new PointerEvent('pointerup', at(0.5, 0.3)));
    }, 1500);
  )js"));
  ASSERT_TRUE(eventually([&] { return device_inputs(tools.log()).size() == 3; }, 30s));
  auto inputs = device_inputs(tools.log());
  EXPECT_TRUE(taps_near(inputs[1], 270, 1800));
  ASSERT_EQ(inputs[2].size(), 7u);
  EXPECT_EQ(inputs[2][1], "swipe");
  for (auto [i, want] : std::initializer_list<std::pair<int, int>>{{2, 540}, {3, 1920}, {4, 540}, {5, 720}}) EXPECT_NEAR(std::stoi(inputs[2][i]), want, 8) << i;

  // By keyboard: the crosshair starts in the middle, an arrow moves it, Enter taps there.
  ASSERT_TRUE(ui.script("document.querySelector('.picture').focus();"));
  ASSERT_TRUE(ui.press({key::ArrowDown, key::Enter}));
  ASSERT_TRUE(eventually([&] { return device_inputs(tools.log()).size() == 4; }, 30s));
  EXPECT_EQ(device_inputs(tools.log())[3], (std::vector<std::string>{"input", "tap", "540", "1260"}));
  EXPECT_EQ(*ui.script("return document.getElementById('screen-point').innerText;"), "1080 × 2400 · crosshair at 540, 1260");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Home")));
  ASSERT_TRUE(eventually([&] { return device_inputs(tools.log()).size() == 5; }, 30s));
  EXPECT_EQ(device_inputs(tools.log())[4], (std::vector<std::string>{"input", "keyevent", "'KEYCODE_HOME'"}));
  // A key pressed while a tap is still on its way to a slow device reaches it after the tap.
  ASSERT_TRUE(ui.script(R"js(
    const img = document.querySelector('.picture img');
    const r = img.getBoundingClientRect();
    const at = { clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, button: 0, pointerId: 8, bubbles: true };
    img.dispatchEvent(new PointerEvent('pointerdown', at));
    img.dispatchEvent(new PointerEvent('pointerup', at));
    [...document.querySelectorAll('button')].find((b) => b.innerText === 'Back').click();
  )js"));
  ASSERT_TRUE(eventually([&] { return device_inputs(tools.log()).size() == 7; }, 30s));
  EXPECT_EQ(device_inputs(tools.log())[5][1], "tap");
  EXPECT_EQ(device_inputs(tools.log())[6], (std::vector<std::string>{"input", "keyevent", "'KEYCODE_BACK'"}));
  ASSERT_TRUE(ui.wait_for_named("button", "Mirror with scrcpy"));
  j.screenshot("tapped");
  j.expect_accessible("devices with a screen");

  // Stopped: the device goes, its screen closes, the AVD is not running.
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Stop emulator-5554")));
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('No device is connected') && !document.querySelector('.picture')", 30s));
  kept = ui.wait_until("document.activeElement?.id === 'adb-title'", 30s);
  EXPECT_TRUE(kept) << why(kept) << *ui.active_name();
  ASSERT_TRUE(ui.wait_until("[...document.querySelectorAll('tr')].some((r) => r.innerText.includes('Pixel_6_API_34') && r.innerText.includes('Not running'))", 30s));
  j.screenshot("stopped");

  // Booted from outside the app while its Boot has the focus: the poll that shows it running disables
  // the Boot, and the focus goes to the list's heading, not out of the page.
  ASSERT_TRUE(ui.script("document.querySelector('[aria-label=\"Boot Pixel_6_API_34\"]').focus();"));
  ASSERT_EQ(*ui.active_name(), "Boot Pixel_6_API_34");
  write_file(tools.dir() / "state" / "emulator-5554", "Pixel_6_API_34 0\n");
  ASSERT_TRUE(ui.wait_until("[...document.querySelectorAll('tr')].some((r) => r.innerText.includes('Pixel_6_API_34') && r.innerText.includes('Running'))", 30s));
  kept = ui.wait_until("document.activeElement?.id === 'avds-title'", 30s);
  EXPECT_TRUE(kept) << why(kept) << *ui.active_name();
}

// An emulator takes a few seconds to show up to adb: meanwhile its AVD says it is starting and its Boot
// cannot start a second one; the first listing that shows it running ends that.
// While the first listing is on its way both tables are already laid out, each saying it is being
// listed; the listing then fills their rows, and the devices table stays where it was.
TEST(DevicesJourneys, TheTablesAreLaidOutBeforeTheFirstListingAndItFillsThem) {
  DeviceTools tools({"emulator"});
  write_file(tools.bin() / "adb", fmt::format("#!/bin/sh\nsleep 4\nexec '{}' \"$@\"\n", (fakebin_dir() / "adb").string()));
  std::filesystem::permissions(tools.bin() / "adb", std::filesystem::perms::owner_all);
  Journey j("devices-first-listing");
  REQUIRE_JOURNEY(j);
  ASSERT_NO_FATAL_FAILURE(show_devices(j));
  auto& ui = j.ui();
  const std::string tables = R"js([...document.querySelectorAll('[aria-labelledby=adb-title] table, [aria-labelledby=avds-title] table')].map((t) =>
    [...t.querySelectorAll('th[scope=col]')].map((h) => h.innerText.trim()).concat([...t.tBodies[0].rows].map((r) => r.innerText.trim()))))js";
  auto laid_out = ui.wait_until(tables + ".length === 2", 30s);
  ASSERT_TRUE(laid_out) << why(laid_out) << *ui.script("return document.querySelector('.devices').innerText;");
  const auto before = ui.script("return { polls: performance.getEntriesByName('zorv:device-poll').length, tables: " + tables +
                                ", top: document.querySelector('[aria-labelledby=adb-title] thead').getBoundingClientRect().top };");
  ASSERT_TRUE(before);
  ASSERT_EQ((*before)["polls"], 0) << "the listing came before the check";
  EXPECT_EQ((*before)["tables"], Json::parse(R"([["Serial", "State", "Model", "Actions", "Listing the devices…"], ["Name", "Status", "Actions", "Listing the AVDs…"]])"));
  j.screenshot("listing");
  j.expect_accessible("devices being listed");

  ASSERT_TRUE(ui.wait_until("performance.getEntriesByName('zorv:device-poll').length >= 1", 30s));
  auto rows = ui.wait_for_named("button", "Boot Pixel_6_API_34", 30s);
  ASSERT_TRUE(rows) << why(rows);
  EXPECT_EQ(*ui.script("return document.querySelector('[aria-labelledby=adb-title] thead').getBoundingClientRect().top;"), (*before)["top"]);
  EXPECT_EQ(*ui.script("return [...document.querySelectorAll('tbody tr')].filter((r) => r.innerText.includes('Listing')).length;"), 0);
  EXPECT_EQ(*ui.script("return document.querySelectorAll('[aria-labelledby=adb-title] tbody tr').length;"), 3);
}

TEST(DevicesJourneys, AnAvdStartingSlowlyCannotBeBootedTwice) {
  DeviceTools tools({"adb", "emulator"});
  std::filesystem::create_directories(tools.dir() / "state");
  tools.env().set("FAKE_STATE_DIR", (tools.dir() / "state").string());
  tools.env().set("FAKE_SHOW_UP_SECONDS", "6");
  Journey j("devices-slow-boot");
  REQUIRE_JOURNEY(j);
  ASSERT_NO_FATAL_FAILURE(open_devices(j));
  auto& ui = j.ui();
  const auto row = [](const std::string& text) {
    return fmt::format("[...document.querySelectorAll('tr')].some((r) => r.innerText.includes('Pixel_6_API_34') && r.innerText.includes('{}'))", text);
  };
  ASSERT_TRUE(ui.wait_until(row("Not running"), 30s));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Boot Pixel_6_API_34", 30s)));
  ASSERT_TRUE(ui.wait_until(row("Starting…"), 30s));
  EXPECT_EQ(*ui.script("return document.querySelector('[aria-label=\"Boot Pixel_6_API_34\"]').getAttribute('aria-disabled') === 'true' || document.querySelector('[aria-label=\"Boot Pixel_6_API_34\"]').disabled;"), true);
  j.screenshot("starting");
  ASSERT_TRUE(ui.script("document.querySelector('[aria-label=\"Boot Pixel_6_API_34\"]').click();"));
  ASSERT_TRUE(ui.wait_until(row("Running"), 60s));
  const auto calls = read_fake_log(tools.log());
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const FakeCall& c) { return c.tool == "emulator" && !c.args.empty() && c.args[0] == "-avd"; }), 1);
}

// A running AVD is not deleted under its emulator: its question says it runs and holds Delete back
// until it is stopped; then it deletes as any other.
TEST(DevicesJourneys, ARunningAvdsDeleteQuestionSaysToStopItFirst) {
  DeviceTools tools({"adb", "emulator", "avdmanager"});
  std::filesystem::create_directories(tools.dir() / "state");
  tools.env().set("FAKE_STATE_DIR", (tools.dir() / "state").string());
  write_file(tools.dir() / "state" / "emulator-5554", "Pixel_6_API_34 0\n");
  Journey j("devices-delete-running-avd");
  REQUIRE_JOURNEY(j);
  ASSERT_NO_FATAL_FAILURE(open_devices(j));
  auto& ui = j.ui();
  const auto row = [](const std::string& text) {
    return fmt::format("[...document.querySelectorAll('tr')].some((r) => r.innerText.includes('Pixel_6_API_34') && r.innerText.includes('{}'))", text);
  };
  const std::string question = "document.querySelector('[role=dialog]')?.innerText ?? ''";
  const std::string held = "[...document.querySelectorAll('[role=dialog] button')].find((b) => b.innerText.trim() === 'Delete')?.disabled";
  const auto deletes = [&] {
    const auto calls = read_fake_log(tools.log());
    return std::count_if(calls.begin(), calls.end(), [](const FakeCall& c) { return c.tool == "avdmanager" && !c.args.empty() && c.args[0] == "delete"; });
  };
  ASSERT_TRUE(ui.wait_until(row("Running"), 30s));

  ASSERT_TRUE(ui.click(*ui.find_named("button", "Delete Pixel_6_API_34")));
  ASSERT_TRUE(ui.wait_for_named("dialog", "Delete Pixel_6_API_34?"));
  EXPECT_TRUE(*ui.script("return (" + question + ").includes('Pixel_6_API_34 is running. Stop its emulator under Android devices first, then delete it.');"))
      << *ui.script("return " + question + ";");
  EXPECT_EQ(*ui.script("return " + held + ";"), true);
  j.screenshot("running-held");
  j.expect_accessible("delete question of a running AVD");
  ASSERT_TRUE(ui.script("[...document.querySelectorAll('[role=dialog] button')].find((b) => b.innerText.trim() === 'Delete').click(); return true;"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Cancel")));
  EXPECT_EQ(deletes(), 0);

  // Stopped from the list: the same question now lets it go.
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Stop emulator-5554")));
  ASSERT_TRUE(ui.wait_until(row("Not running"), 30s));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Delete Pixel_6_API_34")));
  ASSERT_TRUE(ui.wait_for_named("dialog", "Delete Pixel_6_API_34?"));
  EXPECT_FALSE(*ui.script("return (" + question + ").includes('is running');"));
  EXPECT_EQ(*ui.script("return " + held + ";"), false);
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Delete")));
  ASSERT_TRUE(ui.wait_until("!document.querySelector('[role=dialog]')", 30s)) << *ui.script("return " + question + ";");
  EXPECT_EQ(deletes(), 1);
}

TEST(DevicesJourneys, AFailedInputIsSaidBesideItsControlAndTheControlsStayBesideThePicture) {
  DeviceTools tools({"adb", "emulator"});
  tools.env().set("FAKE_SHELL_ERROR", "error: closed");
  Journey j("devices-input-error");
  REQUIRE_JOURNEY(j);
  ASSERT_NO_FATAL_FAILURE(open_devices(j));
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Show the screen of emulator-5554", 30s)));
  ASSERT_TRUE(ui.wait_until("document.querySelector('.picture img')?.complete && document.querySelector('.picture img').naturalWidth > 0", 30s));
  // Where the controls are against the picture: left of them, and the top of the keys.
  const std::string where = "(() => { const p = document.querySelector('.picture').getBoundingClientRect(), k = document.querySelector('[role=group][aria-label=Keys]').getBoundingClientRect(); "
                            "return { beside: k.left >= p.right, top: Math.round(k.top - p.top) }; })()";
  const Json before = *ui.script("return " + where + ";");
  ASSERT_EQ(before["beside"], true) << before;
  for (const std::string label : {"Home", "Rotate to landscape"}) {
    ASSERT_TRUE(ui.click(*ui.find_named("button", label))) << label;
    auto said = ui.wait_until(fmt::format("[...document.querySelectorAll('.screen-section .action')].find((a) => a.querySelector('button').innerText.trim() === '{}')?.querySelector('[role=alert]')?.innerText === 'error: closed'", label), 30s);
    EXPECT_TRUE(said) << label << ": " << why(said);
    EXPECT_EQ(*ui.script("return " + where + ";"), before) << label;
  }
  j.screenshot("input-errors");
}

TEST(DevicesJourneys, ASystemImageInstallsWithItsOutputStreaming) {
  DeviceTools tools({"adb", "emulator", "sdkmanager", "avdmanager"});
  tools.env().set("FAKE_STEP_SECONDS", "3");
  Journey j("devices-setup");
  REQUIRE_JOURNEY(j);
  ASSERT_NO_FATAL_FAILURE(open_devices(j));
  auto& ui = j.ui();

  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "List system images")));
  auto install = ui.wait_for_named("button", "Install API 33 · google_apis · x86_64", 60s);
  ASSERT_TRUE(install) << why(install) << *ui.script("return document.body.innerText;");
  EXPECT_TRUE(*ui.script("return document.body.innerText.includes('Installed');"));
  // By keyboard: the Install pressed turns disabled with the others, so the focus goes to the task.
  ASSERT_TRUE(ui.tab_to("Install API 33 · google_apis · x86_64"));
  j.listen_as_screen_reader();
  ASSERT_TRUE(ui.press({key::Enter}));
  auto kept = ui.wait_until("document.activeElement?.innerText === 'Installing API 33 · google_apis · x86_64'", 30s);
  EXPECT_TRUE(kept) << why(kept) << *ui.active_name();

  // The licence streams in before the tool has ended, and nothing else can start meanwhile.
  ASSERT_TRUE(ui.wait_until("document.querySelector('[role=log]')?.innerText.includes('Terms and Conditions')", 30s));
  EXPECT_TRUE(*ui.script("return document.body.innerText.includes('Running — it cannot be stopped');"));
  EXPECT_EQ(*ui.script("return [...document.querySelectorAll('.setup button')].filter((b) => /^Install|Create AVD/.test(b.innerText) || b.getAttribute('aria-label')?.startsWith('Install')).every((b) => b.disabled);"), true);
  j.screenshot("streaming");
  auto done = ui.wait_until("document.querySelector('.task [role=status]')?.innerText === 'Done'", 60s);
  ASSERT_TRUE(done) << why(done) << *ui.script("return document.body.innerText;");
  // The end is heard, not only shown.
  auto heard = ui.wait_until("window.__heard.includes('Done')", 30s);
  EXPECT_TRUE(heard) << j.heard().dump(1);
  EXPECT_EQ(*ui.script("return [...document.querySelectorAll('.setup button[aria-label^=Install]')].some((b) => b.disabled);"), false);
  EXPECT_NE(*ui.script("return document.activeElement?.tagName;"), "BODY");
  auto calls = read_fake_log(tools.log());
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const FakeCall& c) {
    return c.tool == "sdkmanager" && c.args == std::vector<std::string>{"system-images;android-33;google_apis;x86_64"};
  }));
  j.screenshot("installed");
  j.expect_accessible("set-up");

  // Enter in the new AVD's name creates it, as in any form.
  ASSERT_TRUE(ui.type(*ui.find("#avd-name"), "Pixel_Keys"));
  ASSERT_TRUE(ui.press({key::Enter}));
  auto creating = ui.wait_until("document.getElementById('setup-task-title')?.innerText === 'Creating Pixel_Keys'", 30s);
  EXPECT_TRUE(creating) << why(creating) << *ui.script("return document.body.innerText;");
}


// On a laptop's window with the chat docked, each image's Install is seen whole inside the list's box,
// not behind a sideways scroll the package names made.
TEST(DevicesJourneys, TheSystemImagesFitBesideTheDockedChatOnALaptopsWindow) {
  DeviceTools tools({"adb", "emulator", "sdkmanager", "avdmanager"});
  Journey j("devices-images-laptop", 1280, 800);
  REQUIRE_JOURNEY(j);
  ASSERT_NO_FATAL_FAILURE(open_devices(j));
  auto& ui = j.ui();
  ASSERT_TRUE(ui.set_window_size(1280, 800));
  ASSERT_TRUE(ui.wait_until("innerWidth === 1280", 10s));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "List system images")));
  ASSERT_TRUE(ui.wait_for_named("button", "Install API 33 · google_apis · x86_64", 60s));
  ASSERT_TRUE(ui.script("document.querySelector('.images').scrollIntoView({ block: 'nearest' }); return true;"));
  j.screenshot("images");
  const Json cut = *ui.script(R"js(
    const box = document.querySelector('.images').getBoundingClientRect();
    return [...document.querySelectorAll('.images button')].filter((b) => { const r = b.getBoundingClientRect(); return r.left < box.left || r.right > box.right; })
      .map((b) => b.getAttribute('aria-label'));
  )js");
  EXPECT_EQ(cut, Json::array()) << *ui.script("const e = document.querySelector('.images'); return [e.scrollWidth, e.clientWidth];");
}


TEST(DevicesJourneys, EachIosControlShowsWhatItsCommandAnswers) {
  DeviceTools tools({"adb", "emulator"});
  Journey j("devices-ios");
  REQUIRE_JOURNEY(j);
  ASSERT_NO_FATAL_FAILURE(open_devices(j));
  auto& ui = j.ui();

  // The alert beside the iOS section's button of this label.
  const auto answer_beside = [](const std::string& label) {
    return fmt::format("[...document.querySelectorAll('.ios .action')].find((a) => a.querySelector('button').textContent.trim() === '{}')?.querySelector('[role=alert]')?.innerText", label);
  };
  // The listing asked for once on opening.
  auto listed = ui.wait_until(answer_beside("List simulators") + " === 'iOS simulators require macOS'", 30s);
  ASSERT_TRUE(listed) << why(listed) << *ui.script("return document.querySelector('.ios').innerText;");

  ASSERT_TRUE(ui.type(*ui.find("#ios-name"), "Phone"));
  ASSERT_TRUE(ui.type(*ui.find("#ios-type"), "com.apple.CoreSimulator.SimDeviceType.iPhone-15"));
  ASSERT_TRUE(ui.type(*ui.find("#ios-runtime"), "com.apple.CoreSimulator.SimRuntime.iOS-17-0"));
  ASSERT_TRUE(ui.type(*ui.find("#ios-udid"), "5C1F0E0A-0000-4000-8000-000000000001"));
  for (const std::string label : {"List runtimes", "List device types", "Open the Simulator app", "Create simulator", "Boot", "Shut down", "Screenshot"}) {
    auto button = ui.find_named("button", label);
    ASSERT_TRUE(button) << label << ": " << why(button);
    // The answers beside the controls move the row's later buttons: each comes into view first.
    ASSERT_TRUE(ui.script("arguments[0].scrollIntoView({ block: 'center' });", Json::array({WebDriverSession::ref(*button)})));
    auto clicked = ui.click(*button);
    ASSERT_TRUE(clicked) << label << ": " << why(clicked);
    auto shown = ui.wait_until(answer_beside(label) + " === 'iOS requires macOS'", 30s);
    EXPECT_TRUE(shown) << label << ": " << why(shown) << *ui.script("return document.querySelector('.ios').innerText;");
  }
  j.screenshot("ios");
  j.expect_accessible("the iOS section");
}

}  // namespace
}  // namespace zorv::testing

namespace zorv::testing {
namespace {

// The adb runs for one serial, each as its arguments after "-s" and the serial.
std::vector<std::vector<std::string>> runs_for(const std::filesystem::path& log, const std::string& serial) {
  std::vector<std::vector<std::string>> out;
  for (const auto& c : read_fake_log(log))
    if (c.tool == "adb" && c.args.size() > 2 && c.args[0] == "-s" && c.args[1] == serial) out.emplace_back(c.args.begin() + 2, c.args.end());
  return out;
}

// What adb prints with a phone on USB, emulators, a device over Wi-Fi by address and one found by mDNS,
// an unauthorized phone, one without a model, one this user may not open: each row says in words what
// state its device is in, and a device that cannot be used says why instead of offering its screen.
// Devices come and go (one of them twice under the same serial) without the list standing still.
TEST(DevicesJourneys, EveryDeviceAdbListsShowsItsStateInWordsAndTheRightSerialReachesEachRun) {
  DeviceTools tools({"adb", "emulator"});
  const auto list = tools.dir() / "devices.txt";
  std::filesystem::copy_file(fakebin_dir() / "../fixtures/android/adb-devices-l-many.txt", list);
  tools.env().set("FAKE_ADB_LIST", list.string());
  tools.env().set("FAKE_ADB_DAEMON_STARTS", "1");
  // The fake Flutter logs in a form of its own: to a file of its own.
  write_file(tools.bin() / "flutter", fmt::format("#!/bin/sh\nFAKE_LOG='{}' exec '{}' \"$@\"\n", (tools.dir() / "flutter.log").string(),
                                                  (fakebin_dir() / "flutter").string()));
  std::filesystem::permissions(tools.bin() / "flutter", std::filesystem::perms::owner_all);
  Journey j("devices-many");
  REQUIRE_JOURNEY(j);
  ASSERT_NO_FATAL_FAILURE(open_devices(j));
  auto& ui = j.ui();

  const std::string rows = "[...document.querySelectorAll('[aria-labelledby=adb-title] tbody tr')].map((r) => [...r.children].map((c) => c.innerText.trim()))";
  auto listed = ui.wait_until(rows + ".length === 8", 30s);
  ASSERT_TRUE(listed) << why(listed) << *ui.script("return document.querySelector('.devices').innerText;");
  const Json shown = *ui.script("return " + rows + ";");
  const std::vector<std::tuple<std::string, std::string, std::string, std::string>> want = {
      {"0A281FDD4003ZW", "Online", "Pixel_7", "Screen"},
      {"emulator-5554", "Online", "sdk_gphone64_x86_64", "Screen Stop"},
      {"192.168.1.23:5555", "Online", "SM_A525F", "Screen"},
      {"adb-R58M41ABCDE-xQ3p2N._adb-tls-connect._tcp", "Online", "SM_G973F", "Screen"},
      {"R58N20XYZ12", "Unauthorized", "", "Allow USB debugging"},
      {"emulator-5556", "Offline", "", "cannot reach it"},
      {"HT7A1B2C3D4", "Online", "", "Screen"},
      {"0123456789ABCDEF", "No permission", "", "udev rules"},
  };
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto& [serial, state, model, actions] = want[i];
    SCOPED_TRACE(serial);
    const Json& r = shown[i];
    EXPECT_EQ(r[0], serial);
    EXPECT_EQ(r[1], state);
    EXPECT_EQ(r[2], model);
    std::string got = r[3].get<std::string>();
    std::replace(got.begin(), got.end(), '\n', ' ');
    EXPECT_NE(got.find(actions), std::string::npos) << got;
  }
  j.screenshot("listed");

  // The Wi-Fi device's screen: its address, colon and all, is the serial of each run.
  auto screen = ui.wait_for_named("button", "Show the screen of 192.168.1.23:5555");
  ASSERT_TRUE(screen) << why(screen);
  ASSERT_TRUE(ui.click(*screen));
  ASSERT_TRUE(ui.wait_until("document.querySelector('.picture img')?.complete", 30s));
  auto home = ui.wait_for_named("button", "Home");
  ASSERT_TRUE(home) << why(home);
  ASSERT_TRUE(ui.click(*home));
  ASSERT_TRUE(eventually([&] { return runs_for(tools.log(), "192.168.1.23:5555").size() == 3; }, 30s));
  EXPECT_EQ(runs_for(tools.log(), "192.168.1.23:5555"),
            (std::vector<std::vector<std::string>>{{"exec-out", "screencap", "-p"}, {"shell", "input", "keyevent", "'KEYCODE_HOME'"}, {"exec-out", "screencap", "-p"}}));

  // It goes away while its screen is shown, and two phones that share a serial come: its screen closes
  // and both phones are listed, neither offering a screen adb could not tell apart.
  write_file(list, "List of devices attached\n"
                   "0123456789ABCDEF       device usb:1-3 product:k61v1_64 model:X6 device:X6 transport_id:10\n"
                   "0123456789ABCDEF       device usb:1-4 product:k61v1_64 model:X6 device:X6 transport_id:11\n\n");
  auto changed = ui.wait_until(rows + ".length === 2 && !document.querySelector('.picture')", 30s);
  ASSERT_TRUE(changed) << why(changed) << *ui.script("return document.querySelector('.devices').innerText;");
  const Json shared = *ui.script("return " + rows + ";");
  for (const Json& r : shared) EXPECT_NE(r[3].get<std::string>().find("same serial"), std::string::npos) << r;
  j.screenshot("shared-serial");

  // The Run panel offers the devices that can run the app and says why the others are left out; the
  // device id of the one chosen reaches Flutter as it is.
  std::filesystem::copy_file(fakebin_dir() / "../fixtures/android/adb-devices-l-many.txt", list, std::filesystem::copy_options::overwrite_existing);
  auto run_link = ui.wait_for_named("link", "Run");
  ASSERT_TRUE(run_link) << why(run_link);
  ASSERT_TRUE(ui.click(*run_link));
  const std::string options = "[...document.querySelectorAll('#run-device option')].map((o) => o.value)";
  auto offered = ui.wait_until(options + ".length === 6", 30s);
  ASSERT_TRUE(offered) << why(offered) << *ui.script("return " + options + ";");
  EXPECT_EQ(*ui.script("return " + options + ";"), Json::array({"web", "0A281FDD4003ZW", "emulator-5554", "192.168.1.23:5555",
                                                                "adb-R58M41ABCDE-xQ3p2N._adb-tls-connect._tcp", "HT7A1B2C3D4"}));
  const std::string left = *ui.script("return document.querySelector('[aria-label=\"Devices not offered\"]')?.innerText ?? '';");
  for (const char* serial : {"R58N20XYZ12 (Unauthorized)", "emulator-5556 (Offline)", "0123456789ABCDEF (No permission)"})
    EXPECT_NE(left.find(serial), std::string::npos) << serial << " in " << left;
  ASSERT_TRUE(ui.script("const s = document.getElementById('run-device'); s.value = '192.168.1.23:5555'; s.dispatchEvent(new Event('change'));"));
  auto start = ui.wait_for("#run-start");
  ASSERT_TRUE(start) << why(start);
  ASSERT_TRUE(ui.click(*start));
  auto running = ui.wait_until("document.querySelector('.run .status')?.innerText === 'Running'", 60s);
  ASSERT_TRUE(running) << why(running);
  const std::string flutter_log = read_file(tools.dir() / "flutter.log");
  EXPECT_NE(flutter_log.find("argv [run] [-d] [192.168.1.23:5555]"), std::string::npos) << flutter_log;
  j.screenshot("run");
  ASSERT_TRUE(ui.click(*ui.find("#run-stop")));
  ASSERT_TRUE(ui.wait_until("document.querySelector('.run .status')?.innerText === 'Stopped'", 30s));

  // The chosen device goes away: it stays the choice, saying so, instead of a blank one.
  write_file(list, "List of devices attached\n"
                   "emulator-5554          device product:sdk_gphone64_x86_64 model:sdk_gphone64_x86_64 device:emu64xa transport_id:2\n\n");
  auto refresh = ui.wait_for_named("button", "Refresh devices");
  ASSERT_TRUE(refresh) << why(refresh);
  ASSERT_TRUE(ui.click(*refresh));
  const std::string chosen = "(document.getElementById('run-device').selectedOptions[0]?.innerText ?? '')";
  auto gone = ui.wait_until(chosen + " === '192.168.1.23:5555 (not available now)'", 30s);
  ASSERT_TRUE(gone) << why(gone) << *ui.script("return " + chosen + ";");
  j.screenshot("run-device-gone");
}

}  // namespace
}  // namespace zorv::testing
