// Figures of the Run and Devices panels in the real program under Xvfb, each beside a reference
// measured in the same run. Nothing here asserts a speed.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "ui/device_tools.h"
#include "ui/figures.h"
#include "ui/journey.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;

// Page script (after kFrameStats): frame times until the element arguments[0] shows the text
// arguments[1], or 90 s pass (within the driver's limit for a script): `reached` says which. The
// frames are also split by whether the element arguments[2] changed in them or the frame before
// (its paint lands in the next frame): `drawn` and `between`.
constexpr const char* kFramesUntil = R"js(
const done = arguments[arguments.length - 1];
const until = () => document.querySelector(arguments[0])?.innerText.includes(arguments[1]);
const deltas = [], drawn = [], between = [];
let last = 0, changed = false, before = false;
new MutationObserver(() => { changed = true; }).observe(document.querySelector(arguments[2]), { subtree: true, childList: true, characterData: true, attributes: true });
const started = performance.now();
function frame(t) {
  if (last) {
    deltas.push(t - last);
    (changed || before ? drawn : between).push(t - last);
  }
  before = changed;
  changed = false;
  last = t;
  const reached = until();
  if (reached || performance.now() - started > 90000) {
    done({ ...frameStats(deltas), ms: performance.now() - started, reached, drawn: frameStats(drawn), between: frameStats(between) });
  } else requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
)js";

// A fixed number of frames of the page as it is.
constexpr const char* kIdleFrames = R"js(
const done = arguments[arguments.length - 1];
const wanted = arguments[0];
const deltas = [];
let last = 0;
function frame(t) {
  if (last) deltas.push(t - last);
  last = t;
  if (deltas.length < wanted) requestAnimationFrame(frame);
  else {
    const s = [...deltas].sort((a, b) => a - b);
    const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
    done({ p50: at(0.5), p95: at(0.95), max: s[s.length - 1], frames: s.length });
  }
}
requestAnimationFrame(frame);
)js";

// A fixed number of frames (arguments[1]) of the log as it is ('still'), or with each row in view
// given a new text every frame ('rows'): what drawing the log costs here without any event.
constexpr const char* kRewriteRows = R"js(
const done = arguments[arguments.length - 1];
const [mode, wanted] = arguments;
const rows = [...document.querySelectorAll('[role=log] .line')];
const deltas = [];
let last = 0, n = 0;
function frame(t) {
  if (last) deltas.push(t - last);
  last = t;
  n++;
  if (mode === 'rows') rows.forEach((r, i) => { r.textContent = `line ${n * rows.length + i}: Compiling lib/screens/orders/order_list_screen.dart for the Web...`; });
  if (deltas.length < wanted) requestAnimationFrame(frame);
  else done(frameStats(deltas));
}
requestAnimationFrame(frame);
)js";

TEST(DevicesFigures, AFloodOfFlutterOutputInTheRunPanel) {
  DeviceTools tools({});
  // The toolchain probe after the import asks for the version; only a run floods.
  write_fake_tool(tools.bin(), "flutter", R"(if [ "$1" = "--version" ]; then echo "Flutter 3.24.0"; exit 0; fi
echo "Launching lib/main.dart on Web Server in debug mode..."
/usr/bin/awk 'BEGIN { for (i = 1; i <= 200000; i++) printf "line %d: Compiling lib/screens/orders/order_list_screen.dart for the Web...\n", i }'
# Served only once the test has measured the panel as the flood left it (still building).
while [ ! -e "$0.serve" ]; do /bin/sleep 0.05; done
echo "lib/main.dart is being served at http://127.0.0.1:9"
while :; do /bin/sleep 1; done)");
  Journey j("figures-run");
  REQUIRE_JOURNEY(j);
  j.configure_provider();  // else the app opens on its set-up
  j.invoke("import_project", {{"path", j.make_project("demo_app").string()}});
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Run")));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.id === 'view-title'"));
  auto idle = ui.async_script(kIdleFrames, Json::array({120}));
  ASSERT_TRUE(idle) << why(idle);

  // What reached the page: lines, and lines the window dropped before they went (the page would not keep them).
  ASSERT_TRUE(ui.script(kCountRunLog, Json::array({"__floodCount"})));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Run")));
  auto flood = ui.async_script(std::string(kFrameStats) + kFramesUntil, Json::array({"[role=log]", "line 200000:", ".log-pane"}));
  ASSERT_TRUE(flood) << why(flood);
  const bool reached = flood->value("reached", false);
  // The count beside the log follows its rows by a frame.
  if (reached) {
    EXPECT_TRUE(ui.wait_until("document.querySelector('.log-pane .muted')?.innerText.trim() === 'last 50,000 lines'", 5s));
  }
  auto kept = ui.script("return { rows: document.querySelectorAll('[role=log] .line').length, note: document.querySelector('.log-pane .muted')?.innerText, last: [...document.querySelectorAll('[role=log] .line')].at(-1)?.innerText.slice(0, 12), reached: window.__floodCount };");
  ASSERT_TRUE(kept);
  report("run log, 200,000 lines from the tool",
         fmt::format("{} in {}{} ({})", stats(*flood), ms((*flood)["ms"].get<double>()), reached ? "" : ", not all shown by then", kept->dump()));
  report("run log, the flood's frames in which the log was drawn, or the one after", stats((*flood)["drawn"]));
  report("run log, the flood's other frames", stats((*flood)["between"]));
  report("run log, reference: the idle panel", stats(*idle));
  // The panel as the flood left it, before the reference below writes rows of its own.
  j.screenshot("after-flood");
  // The floor of this engine (no compositing under Xvfb): the panel as the flood left it, still
  // building, first as it is and then with only the rows in view rewritten each frame.
  for (const char* mode : {"still", "rows"}) {
    auto floor = ui.async_script(std::string(kFrameStats) + kRewriteRows, Json::array({mode, 120}));
    ASSERT_TRUE(floor) << why(floor);
    report(fmt::format("run log, reference: after the flood, {}", mode == std::string("rows") ? "the rows in view rewritten each frame" : "no events"), stats(*floor));
  }
  std::ofstream(tools.bin() / "flutter.serve").put('\n');
  ASSERT_TRUE(ui.wait_until("document.querySelector('[role=log]')?.innerText.includes('is being served at')", 30s));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Stop")));
}

TEST(DevicesFigures, EventHandOverScreenshotsAndDevicePolls) {
  DeviceTools tools({"adb", "emulator", "scrcpy"});
  // The recorded listing, in a file the test later lengthens.
  const auto listing = tools.dir() / "adb-devices-l.txt";
  std::filesystem::copy_file(fakebin_dir() / ".." / "fixtures" / "android" / "adb-devices-l.txt", listing);
  tools.env().set("FAKE_ADB_LIST", listing.string());
  Journey j("figures-devices");
  REQUIRE_JOURNEY(j);
  j.configure_provider();  // else the app opens on its set-up
  j.invoke("import_project", {{"path", j.make_project("demo_app").string()}});
  j.start();
  auto& ui = j.ui();

  // 4,096 small events from another thread, handed to the page; reference: the same payloads
  // parsed and dispatched inside the page.
  auto handover = ui.async_script(R"js(
    const done = arguments[arguments.length - 1];
    const n = 4096;
    const payloads = Array.from({ length: n }, (_, i) => ({ project_path: '/p', line: 'line ' + i, phase: 'log' }));
    let got = 0, t0 = 0;
    const stop = window.__ZORV__.listen('e2e-flood', () => {
      if (++got === n) { stop(); const native = performance.now() - t0; 
        const texts = payloads.map((p) => JSON.stringify(p));
        const r0 = performance.now(); let seen = 0;
        for (const t of texts) { const p = JSON.parse(t); if (p.phase === 'log') seen++; }
        done({ native, reference: performance.now() - r0, seen }); }
    });
    t0 = performance.now();
    window.__ZORV__.invoke('plugin:e2e|emit', { event: 'e2e-flood', payloads });
  )js");
  ASSERT_TRUE(handover) << why(handover);
  report("4,096 small events handed to the page", ms((*handover)["native"].get<double>()));
  report("4,096 small events, reference: parsed and dispatched in the page", ms((*handover)["reference"].get<double>()));

  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Devices")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Show the screen of emulator-5554", 30s)));
  // The fake device's picture never changes, so only the first reply loads a picture.
  ASSERT_TRUE(ui.wait_until("performance.getEntriesByName('zorv:screenshot-shown').length >= 1", 30s));
  // The listing the panel opened with, then six polls (one every 5 s), then the figures.
  ASSERT_TRUE(ui.wait_until("performance.getEntriesByName('zorv:device-poll').length >= 7", 60s));
  auto figures = ui.async_script(R"js(
    const done = arguments[arguments.length - 1];
    const d = (name) => performance.getEntriesByName(name).map((e) => e.duration).sort((a, b) => a - b);
    const shown = d('zorv:screenshot-shown');
    // The first listing draws the panel's rows for the first time: the panel's opening, reported apart.
    const [opening, ...polls] = performance.getEntriesByName('zorv:device-poll').map((e) => e.duration);
    polls.sort((a, b) => a - b);
    const img = new Image();
    const src = document.querySelector('.picture img').src;
    const t0 = performance.now();
    img.onload = () => done({ shown, opening, polls, reference: performance.now() - t0 });
    img.src = src;
  )js");
  ASSERT_TRUE(figures) << why(figures);
  const auto& shown = (*figures)["shown"];
  const auto& polls = (*figures)["polls"];
  ASSERT_FALSE(shown.empty());
  ASSERT_FALSE(polls.empty());
  report("screenshot shown after its reply", fmt::format("median {}, max {} over {}", ms(shown[shown.size() / 2].get<double>()),
                                                          ms(shown.back().get<double>()), shown.size()));
  report("screenshot, reference: the same picture loaded into a detached image", ms((*figures)["reference"].get<double>()));
  report("device poll, page time", fmt::format("median {}, max {} over {}", ms(polls[polls.size() / 2].get<double>()),
                                                 ms(polls.back().get<double>()), polls.size()));
  report("device listing the panel opened with (its rows drawn the first time), page time", ms((*figures)["opening"].get<double>()));

  // Sixty devices plugged in at once: a poll that writes sixty new rows, whose cost is the rows'
  // own. Reference: the same rows built by hand with the DOM, into a table out of the page.
  auto before = ui.script("return performance.getEntriesByName('zorv:device-poll').length;");
  ASSERT_TRUE(before);
  {
    std::ofstream f(listing, std::ios::app);
    for (int i = 0; i < 60; ++i) f << fmt::format("PLUGGED{:04}            device usb:2-{} product:p model:Pixel_8 device:d transport_id:{}\n", i, i, i + 10);
  }
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('PLUGGED0059')", 30s));
  // The polls since the list grew: the one that wrote the rows, and maybe a quiet one after it.
  auto sixty = ui.script(R"js(
    const polls = performance.getEntriesByName('zorv:device-poll').slice(arguments[0]).map((e) => e.duration);
    const rows = document.createElement('tbody');
    const t0 = performance.now();
    for (let i = 0; i < 60; i++) {
      const tr = rows.insertRow();
      const th = document.createElement('th'); th.scope = 'row'; th.className = 'mono'; th.textContent = 'PLUGGED' + String(i).padStart(4, '0');
      const state = document.createElement('span'); state.className = 'state adb-state'; state.dataset.state = 'device'; state.textContent = 'Online';
      const screen = document.createElement('button'); screen.type = 'button'; screen.setAttribute('aria-pressed', 'false');
      screen.setAttribute('aria-label', 'Show the screen of ' + th.textContent); screen.textContent = 'Screen';
      screen.addEventListener('click', () => {});
      const cells = [tr.insertCell(), tr.insertCell(), tr.insertCell()];
      tr.prepend(th); cells[0].append(state); cells[1].textContent = 'Pixel_8'; cells[2].className = 'actions';
      const div = document.createElement('div'); div.className = 'row'; div.append(screen); cells[2].append(div);
    }
    return { poll: Math.max(...polls), reference: performance.now() - t0 };)js", Json::array({*before}));
  ASSERT_TRUE(sixty) << why(sixty);
  report("device poll that lists 60 new devices, page time", ms((*sixty)["poll"].get<double>()));
  report("60 device rows, reference: built by hand with the DOM", ms((*sixty)["reference"].get<double>()));
}

// Resident memory of the program of the test build, in kB.
long program_rss_kb() {
  long rss = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink(e.path() / "exe", ec);
    if (ec || exe.filename() != std::filesystem::path(ZORV_UI_TEST_BIN).filename()) continue;
    std::ifstream status(e.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("VmRSS:")) rss = std::max(rss, std::stol(line.substr(6)));
  }
  return rss;
}

// An app whose output never ends: the lines the window's thread has not drained yet are held no longer
// than the page would keep them, so the program's memory stays flat however long it runs.
TEST(DevicesFigures, MemoryUnderAnEndlessFloodOfFlutterOutput) {
  DeviceTools tools({});
  write_fake_tool(tools.bin(), "flutter", R"(if [ "$1" = "--version" ]; then echo "Flutter 3.24.0"; exit 0; fi
echo "Launching lib/main.dart on Web Server in debug mode..."
exec /usr/bin/yes "I/flutter ( 1234): a log line that the app prints over and over again ..............")");
  Journey j("figures-endless-run");
  REQUIRE_JOURNEY(j);
  j.configure_provider();  // else the app opens on its set-up
  j.invoke("import_project", {{"path", j.make_project("demo_app").string()}});
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Run")));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.id === 'view-title'"));
  report("program memory before the run", fmt::format("{} MB", program_rss_kb() / 1024));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Run")));
  for (int s = 10; s <= 40; s += 10) {
    std::this_thread::sleep_for(std::chrono::seconds(10));
    report(fmt::format("program memory after {} s of the flood", s), fmt::format("{} MB", program_rss_kb() / 1024));
  }
  j.screenshot("flooding");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Stop")));
  ASSERT_TRUE(ui.wait_until("[...document.querySelectorAll('[role=log] .line')].at(-1)?.innerText === 'stopped'", std::chrono::seconds(120)));
  report("program memory once stopped", fmt::format("{} MB", program_rss_kb() / 1024));
}

}  // namespace
}  // namespace zorv::testing
