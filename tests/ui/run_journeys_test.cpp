// The Run panel with the fake Flutter: a web run shows a loopback page standing in for the app inside
// the window, restarts, stops with "stopped" in its log; the page in the frame reaches no command.
#include <gtest/gtest.h>

#include <httplib.h>

#include <fstream>
#include <mutex>
#include <thread>

#include <fmt/format.h>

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
  explicit PreviewServer(int port) {
    server_.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content(kAppPage, "text/html"); });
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

TEST(RunJourneys, AWebRunShowsThePreviewRestartsAndStopsAndItsFrameReachesNoCommand) {
  DeviceTools tools({});
  // The fake Flutter, held until the test serves the page on the port it was given.
  const auto gate = tools.dir();
  write_fake_tool(tools.bin(), "flutter", fmt::format(R"(for a in "$@"; do case "$a" in --web-port=*) echo "${{a#--web-port=}}" > '{0}/port.tmp'; /bin/mv '{0}/port.tmp' '{0}/port' ;; esac; done
while [ ! -f '{0}/ready' ] && [ -f '{0}/port' ]; do /bin/sleep 0.05; done
exec '{1}' "$@")",
                                                      gate.string(), (fakebin_dir() / "flutter").string()));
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
  j.screenshot("stopped");
  j.expect_accessible("run");
}

}  // namespace
}  // namespace zorv::testing
