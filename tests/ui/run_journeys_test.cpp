// The Run panel with the fake Flutter: a web run shows a loopback page standing in for the app inside
// the window, restarts, stops with "stopped" in its log; the page in the frame reaches no command.
#include <gtest/gtest.h>

#include <httplib.h>

#include <fstream>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "support/fake_proxy.h"
#include "ui/device_tools.h"
#include "ui/journey.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;

// The app the preview shows: it looks for a way into the program from inside its frame and reports
// what it found to its own server.
constexpr const char* kAppPage = R"html(<!doctype html>
<html><head><title>demo_app</title></head>
<body style="font-family:sans-serif"><h1 id="app">Hello from demo_app</h1>
<script>
const r = {};
const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zorv;
r.channel = !!channel;
r.ownBridge = !!window.__ZORV__;
try { r.parentBridge = !!window.parent.__ZORV__; } catch (e) { r.parentBridge = 'blocked'; }
if (channel) {
  for (const key of ['', 'guess', null]) {
    channel.postMessage(JSON.stringify({ key: key, id: 1, cmd: 'set_setting', args: { key: 'frame.probe', value: 'reached' } }));
  }
}
fetch('/seen?r=' + encodeURIComponent(JSON.stringify(r)));
</script></body></html>)html";

// Serves the app page on the port the program chose for Flutter, once the fake tool was started.
class PreviewServer {
 public:
  explicit PreviewServer(int port, std::string page = kAppPage) {
    server_.Get("/", [page](const httplib::Request&, httplib::Response& res) { res.set_content(page, "text/html"); });
    server_.Get("/seen", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(mutex_);
      seen_ = req.get_param_value("r");
      res.set_content("ok", "text/plain");
    });
    server_.set_logger([this](const httplib::Request& req, const httplib::Response&) {
      std::lock_guard l(mutex_);
      hosts_.push_back(req.get_header_value("Host") + req.path);
    });
    ok_ = server_.bind_to_port("127.0.0.1", port);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PreviewServer() {
    server_.stop();
    thread_.join();
  }
  bool ok() const { return ok_; }
  std::string seen() {
    std::lock_guard l(mutex_);
    return seen_;
  }
  std::vector<std::string> requests() {
    std::lock_guard l(mutex_);
    return hosts_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  bool ok_ = false;
  std::mutex mutex_;
  std::string seen_;
  std::vector<std::string> hosts_;
};

// The fake Flutter, held until the test serves the page on the port it was given (in gate/port) and
// writes gate/ready.
void hold_flutter_until_served(DeviceTools& tools) {
  const auto gate = tools.dir();
  write_fake_tool(tools.bin(), "flutter", fmt::format(R"(for a in "$@"; do case "$a" in --web-port=*) echo "${{a#--web-port=}}" > '{0}/port.tmp'; /bin/mv '{0}/port.tmp' '{0}/port' ;; esac; done
while [ ! -f '{0}/ready' ] && [ -f '{0}/port' ]; do /bin/sleep 0.05; done
exec '{1}' "$@")",
                                                      gate.string(), (fakebin_dir() / "flutter").string()));
}

// Imports demo_app, starts the program and opens the project's Run panel. Callers check
// HasFatalFailure() after it.
void open_run_panel(Journey& j) {
  j.configure_provider();  // else the app opens on its set-up
  j.invoke("import_project", {{"path", j.make_project("demo_app").string()}});
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Run")));
}

TEST(RunJourneys, AWebRunShowsThePreviewRestartsAndStopsAndItsFrameReachesNoCommand) {
  DeviceTools tools({});
  hold_flutter_until_served(tools);
  const auto gate = tools.dir();
  Journey j("run");
  REQUIRE_JOURNEY(j);
  j.configure_provider();  // else the app opens on its set-up
  const auto project = j.make_project("demo_app");
  j.invoke("import_project", {{"path", project.string()}});
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Run")));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.id === 'view-title'"));
  EXPECT_EQ(*ui.script("return document.getElementById('run-device').options[0].text;"), "Web preview");
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Run")));

  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(gate / "port"); }, 30s));
  const int port = std::stoi(read_file(gate / "port"));
  PreviewServer server(port);
  ASSERT_TRUE(server.ok()) << port;
  write_file(gate / "ready", "");

  const std::string url = fmt::format("http://127.0.0.1:{}", port);
  auto frame = ui.wait_for("iframe[src='" + url + "']", 30s);
  ASSERT_TRUE(frame) << why(frame) << *ui.script("return document.body.innerText;");
  EXPECT_EQ(*ui.script("return document.querySelector('iframe').getAttribute('sandbox');"), "allow-scripts allow-same-origin allow-forms");
  ASSERT_TRUE(ui.wait_for_named("link", "Open in browser"));
  ASSERT_TRUE(ui.wait_until("document.querySelector('[role=log]').innerText.includes('is being served at " + url + "')", 30s));
  ASSERT_TRUE(eventually([&] { return !server.seen().empty(); }, 30s)) << "the preview never loaded";
  const Json seen = Json::parse(server.seen());
  EXPECT_EQ(seen["channel"], true) << seen;   // the frame sees the channel…
  EXPECT_EQ(seen["ownBridge"], false) << seen;
  EXPECT_EQ(seen["parentBridge"], "blocked") << seen;
  j.screenshot("preview");

  // Other hosts stay out of frames: the same server under another name is blocked before any request.
  auto blocked = ui.async_script(fmt::format(R"js(
    const done = arguments[arguments.length - 1];
    let violation = '';
    document.addEventListener('securitypolicyviolation', (e) => {{ violation = e.effectiveDirective + ' ' + e.blockedURI; }});
    const f = document.createElement('iframe');
    f.src = 'http://localhost:{}/other';
    f.title = 'probe';
    document.body.append(f);
    setTimeout(() => {{ f.remove(); done(violation); }}, 1500);
  )js", port));
  ASSERT_TRUE(blocked) << why(blocked);
  EXPECT_NE(blocked->get<std::string>().find("frame-src"), std::string::npos) << *blocked;
  for (const auto& r : server.requests()) EXPECT_EQ(r.find("/other"), std::string::npos) << r;
  // …but never the key: none of its messages reached a command.
  EXPECT_EQ(j.setting("frame.probe"), std::nullopt);

  ASSERT_TRUE(ui.click(*ui.find_named("button", "Hot restart")));
  ASSERT_TRUE(ui.wait_until("document.querySelector('[role=log]').innerText.includes('Restarted application')", 30s));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Stop")));
  ASSERT_TRUE(ui.wait_until("[...document.querySelectorAll('[role=log] .line')].at(-1)?.innerText === 'stopped'", 30s));
  ASSERT_TRUE(ui.wait_until("document.querySelector('.status').innerText === 'Stopped'"));
  // Stop is disabled now: its focus went on to Run, not out of the page.
  auto refocused = ui.wait_until("document.activeElement?.id === 'run-start'", 30s);
  EXPECT_TRUE(refocused) << why(refocused) << *ui.active_name();
  j.screenshot("stopped");
  j.expect_accessible("run");
}

// A company network's proxy in the environment, with no exception for loopback: the preview still
// comes from the app on this machine, and what the app fetches from outside goes through the proxy.
TEST(RunJourneys, TheEnvironmentsProxyIsNotAskedForThePreview) {
  DeviceTools tools({});
  hold_flutter_until_served(tools);
  const auto gate = tools.dir();
  FakeProxy proxy;
  Journey j("run-behind-proxy");
  REQUIRE_JOURNEY(j);
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    j.set_program_env(name, proxy.url());
  open_run_panel(j);
  if (::testing::Test::HasFatalFailure()) return;
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Run")));
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(gate / "port"); }, 30s));
  PreviewServer server(std::stoi(read_file(gate / "port")), R"html(<!doctype html><h1>Hello from demo_app</h1><script>
fetch('http://api.example.test/ping', { mode: 'no-cors' }).finally(() => fetch('/seen?r=fetched'));
</script>)html");
  ASSERT_TRUE(server.ok());
  write_file(gate / "ready", "");
  ASSERT_TRUE(ui.wait_for("iframe", 30s));
  EXPECT_TRUE(eventually([&] { return !server.seen().empty(); }, 30s)) << "the preview never loaded";
  j.screenshot("preview");
  EXPECT_EQ(proxy.requests(), std::vector<std::string>{"GET http://api.example.test/ping"});
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Stop")));
}

// On a laptop's window beside the docked chat, the log goes under the preview, wide enough to read
// a terminal's line whole rather than a few words of it.
TEST(RunJourneys, OnALaptopsWindowTheLogUnderThePreviewShowsItsLinesWhole) {
  DeviceTools tools({});
  hold_flutter_until_served(tools);
  const auto gate = tools.dir();
  Journey j("run-laptop", 1280, 800);
  REQUIRE_JOURNEY(j);
  open_run_panel(j);
  if (::testing::Test::HasFatalFailure()) return;
  auto& ui = j.ui();
  ASSERT_TRUE(ui.set_window_size(1280, 800));
  ASSERT_TRUE(ui.wait_until("innerWidth === 1280", 10s));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Run")));
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(gate / "port"); }, 30s));
  PreviewServer server(std::stoi(read_file(gate / "port")));
  ASSERT_TRUE(server.ok());
  write_file(gate / "ready", "");
  ASSERT_TRUE(ui.wait_for("iframe", 30s));
  ASSERT_TRUE(ui.wait_until("document.querySelector('[role=log]').innerText.includes('is being served at')", 30s));
  j.screenshot("preview");
  const Json layout = *ui.script(R"js(
    const frame = document.querySelector('iframe').getBoundingClientRect();
    const log = document.querySelector('[role=log]').getBoundingClientRect();
    // Longer lines than a terminal's 80 columns may end in an ellipsis; "Copy all" has them whole.
    const cut = [...document.querySelectorAll('[role=log] .line')].filter((l) => l.innerText.length <= 80 && l.scrollWidth > l.clientWidth).map((l) => l.innerText);
    return { under: log.top >= frame.bottom, logWidth: Math.round(log.width), cut };
  )js");
  EXPECT_EQ(layout["under"], true) << layout;
  EXPECT_EQ(layout["cut"], Json::array()) << layout;
  // A longer line shows whole while the pointer rests on it; a line that fits needs no such help.
  const Json titles = *ui.script(R"js(
    const lines = [...document.querySelectorAll('[role=log] .line')];
    const long = lines.find((l) => l.innerText.includes('Dart Debug Chrome extension'));
    const short = lines.find((l) => l.innerText.includes('is being served at'));
    for (const l of [long, short]) l.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
    return [long.title === long.textContent, short.hasAttribute('title')];
  )js");
  EXPECT_EQ(titles, Json::array({true, false}));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Stop")));
}

// The status strip names a Flutter app while it builds and runs and a test agent while it works, each
// until it ends; the test agent here waits for a device that no adb will show until it is cancelled.
TEST(RunJourneys, TheStatusStripNamesARunningAppAndATestAgentUntilEachEnds) {
  DeviceTools tools({"flutter"});
  Journey j("run-strip");
  REQUIRE_JOURNEY(j);
  j.configure_provider();
  const auto project = j.make_project("demo_app");
  j.invoke("import_project", {{"path", project.string()}});
  j.start();
  auto& ui = j.ui();
  const auto strip = [&](const std::string& has) {
    return ui.wait_until("document.querySelector('.status-strip').innerText.includes(" + Json(has).dump() + ")", 60s);
  };
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open demo_app")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Run")));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.id === 'view-title'"));
  ASSERT_TRUE(ui.click(*ui.wait_for("#run-start")));
  auto app = strip("Flutter app running in demo_app");
  ASSERT_TRUE(app) << why(app) << *ui.script("return document.querySelector('.status-strip').innerText;");

  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Tests")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Run tests")));
  auto tests = strip("Test agent working in demo_app");
  ASSERT_TRUE(tests) << why(tests) << *ui.script("return document.querySelector('.status-strip').innerText;");
  EXPECT_TRUE(*ui.script("return document.querySelector('.status-strip').innerText.includes('Flutter app running in demo_app');"));
  j.screenshot("both");
  ASSERT_TRUE(ui.click(*ui.wait_for("#tests-cancel")));
  ASSERT_TRUE(ui.wait_until("document.getElementById('tests-outcome')?.innerText === 'Cancelled'", 60s));
  ASSERT_TRUE(ui.wait_until("!document.querySelector('.status-strip').innerText.includes('Test agent')", 30s));

  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Run")));
  ASSERT_TRUE(ui.click(*ui.wait_for("#run-stop")));
  auto idle = ui.wait_until("document.querySelector('.status-strip').innerText.trim() === 'Nothing running'", 30s);
  EXPECT_TRUE(idle) << why(idle) << *ui.script("return document.querySelector('.status-strip').innerText;");
}

// The first line in view of the log and how far below the log's top it sits, each frame for
// arguments[0] frames: every different one seen.
constexpr const char* kFirstInView = R"js(
const done = arguments[arguments.length - 1];
const wanted = arguments[0];
const log = document.querySelector('[role=log]');
const seen = [];
let frames = 0;
function frame() {
  const top = log.getBoundingClientRect().top;
  const row = [...log.querySelectorAll('.line')].find((r) => r.getBoundingClientRect().bottom > top + 1);
  const now = row ? `${row.innerText.split(':')[0]} at ${Math.round(row.getBoundingClientRect().top - top)}` : '';
  if (seen.at(-1) !== now) seen.push(now);
  if (++frames < wanted) requestAnimationFrame(frame);
  else done(seen);
}
requestAnimationFrame(frame);
)js";

TEST(RunJourneys, AViewScrolledUpKeepsItsLinesWhileNewOnesPushTheOldestOut) {
  DeviceTools tools({});
  // 60,000 lines, more than the log keeps; 10,000 more once the test says so.
  write_fake_tool(tools.bin(), "flutter", R"(if [ "$1" = "--version" ]; then echo "Flutter 3.24.0"; exit 0; fi
/usr/bin/awk 'BEGIN { for (i = 1; i <= 60000; i++) printf "line %d: Compiling lib/main.dart for the Web...\n", i }'
while [ ! -e "$0.more" ]; do /bin/sleep 0.05; done
/usr/bin/awk 'BEGIN { for (i = 60001; i <= 70000; i++) printf "line %d: Compiling lib/main.dart for the Web...\n", i }'
while :; do /bin/sleep 1; done)");
  Journey j("run-scrolled-up");
  REQUIRE_JOURNEY(j);
  open_run_panel(j);
  if (::testing::Test::HasFatalFailure()) return;
  auto& ui = j.ui();
  ASSERT_TRUE(ui.script(kCountRunLog, Json::array({"__reached"})));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Run")));
  const std::string newest = "[...document.querySelectorAll('[role=log] .line')].at(-1)?.innerText.startsWith(";
  ASSERT_TRUE(ui.wait_until(newest + "'line 60000:')", 120s));

  // Up by 200 rows, as the user would; once the view has settled, the lines in it are the user's.
  ASSERT_TRUE(ui.script("document.querySelector('[role=log]').scrollTop -= 4000; return true;"));
  Json settled;
  for (int tries = 0; tries < 20 && !(settled.is_array() && settled.size() == 1); ++tries) {
    auto seen = ui.async_script(kFirstInView, Json::array({30}));
    ASSERT_TRUE(seen) << why(seen);
    settled = *seen;
  }
  ASSERT_TRUE(settled.is_array() && settled.size() == 1 && settled[0] != "") << settled.dump();
  ASSERT_EQ(settled[0].get<std::string>().find("line 60000"), std::string::npos) << settled.dump();

  // Whatever the log draws while the next lines push the oldest out, they never move.
  std::ofstream(tools.bin() / "flutter.more") << "";
  auto watching = ui.async_script(kFirstInView, Json::array({240}));
  ASSERT_TRUE(watching) << why(watching);
  ASSERT_TRUE(ui.wait_until("window.__reached.lines + window.__reached.skipped >= 70000", 120s));
  EXPECT_EQ(*watching, settled);
  auto after = ui.async_script(kFirstInView, Json::array({30}));
  ASSERT_TRUE(after) << why(after);
  EXPECT_EQ(*after, settled);
  j.screenshot("scrolled-up");

  // Back at the end, the newest lines show.
  ASSERT_TRUE(ui.script("document.querySelector('[role=log]').scrollTop = 0; return true;"));
  EXPECT_TRUE(ui.wait_until(newest + "'line 70000:')", 30s));
}

// Switching projects on the Run panel: each project shows the device its own run went to, not the one
// chosen in the project shown before (Run there would have started the app on that device).
TEST(RunJourneys, EachProjectShowsTheDeviceOfItsOwnRunAcrossASwitch) {
  DeviceTools tools({"adb", "flutter"});
  Journey j("run-switch");
  REQUIRE_JOURNEY(j);
  j.configure_provider();
  const Json alpha = j.invoke("import_project", {{"path", j.make_project("alpha_app").string()}});
  const Json beta = j.invoke("import_project", {{"path", j.make_project("beta_app").string()}});
  j.start();
  auto& ui = j.ui();
  const auto show = [&](const Json& p) {
    ASSERT_TRUE(ui.click(*ui.find("#project-switcher")));
    ASSERT_TRUE(ui.click(*ui.find("#project-switcher option[value='" + p["id"].get<std::string>() + "']")));
    auto shown = ui.wait_until("document.querySelector('.hint-text')?.innerText.startsWith(" + Json(p["name"].get<std::string>() + " runs from").dump() + ")", 30s);
    ASSERT_TRUE(shown) << why(shown) << *ui.script("return document.body.innerText;");
  };
  const auto device = [&] { return *ui.script("return document.getElementById('run-device').value;"); };

  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open alpha_app")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Run")));
  ASSERT_TRUE(ui.click(*ui.wait_for("#run-device option[value='emulator-5554']", 30s)));
  ASSERT_EQ(device(), "emulator-5554");
  ASSERT_TRUE(ui.click(*ui.wait_for("#run-start")));
  ASSERT_TRUE(ui.wait_until("document.querySelector('.status')?.innerText === 'Running'", 60s));

  ASSERT_NO_FATAL_FAILURE(show(beta));
  EXPECT_EQ(device(), "web");
  j.screenshot("other-project");
  ASSERT_NO_FATAL_FAILURE(show(alpha));
  EXPECT_EQ(device(), "emulator-5554");
  EXPECT_EQ(*ui.script("return document.querySelector('.status').innerText;"), "Running");
  ASSERT_TRUE(ui.click(*ui.wait_for("#run-stop")));
  ASSERT_TRUE(ui.wait_until("document.querySelector('.status')?.innerText === 'Stopped'", 30s));
}

}  // namespace
}  // namespace zorv::testing
