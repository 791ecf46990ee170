/*
 * Runs the real program under an X display through a WebDriver session, with a folder of its own
 * for data, cache, config and home. The constructor prepares the output folder and a recording
 * xdg-open. start() launches the program, going through an environment wrapper script when one is
 * needed, and waits for the first view. invoke() runs commands out of process against the same
 * data directory. The remaining helpers take screenshots, run axe checks, record live-region
 * announcements, and find, close or kill windows through xdotool and Xlib. start() must come
 * before any call that uses the session; the destructor saves the failed screen and then stops the
 * program.
 */
#include "ui/journey.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <sstream>
#include <thread>

#include <X11/Xlib.h>
#include <iostream>

#include <fmt/format.h>

#include "base/text.h"
#include "platform/process.h"
#include "test_paths.h"

namespace zorv::testing {

namespace {

using namespace std::chrono_literals;

constexpr const char* kIdentifier = "dev.zorv.journey";
#ifdef ZORV_UI_TEST_BIN
constexpr const char* kProgram = ZORV_UI_TEST_BIN;
#else
constexpr const char* kProgram = "";  // a build without the window
#endif

// Answers an empty string when the path does not exist; an error from exists() also counts as
// absent, so a missing log never stops a failure message from being printed.
std::string read_text(const std::filesystem::path& p) {
  std::error_code ec;
  if (!std::filesystem::exists(p, ec)) return {};
  return read_file(p);
}

}  // namespace

// The condition is checked before the deadline, so a zero timeout still tests it once; with 30s
// and 50 ms sleeps it is polled about 600 times.
bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
}

// For example, markup("attempt_completion", {{"result", "ok"}}) gives
// "<attempt_completion>\n<result>ok</result>\n</attempt_completion>"; keys and values are inserted
// as given, without escaping.
std::string markup(std::string_view name, const std::vector<std::pair<std::string, std::string>>& params) {
  std::string s = "<" + std::string(name) + ">\n";
  for (const auto& [k, v] : params) s += "<" + k + ">" + v + "</" + k + ">\n";
  return s + "</" + std::string(name) + ">";
}

// Answers an empty string when the script call fails, so callers can search the text without
// checking.
std::string page_text(WebDriverSession& ui) {
  auto t = ui.script("return document.body.innerText;");
  return t ? t->get<std::string>() : std::string();
}

// Goes through the Projects link only when the open button is not already on the current view,
// then waits until the project route and its prompt exist.
void open_project(Journey& j, const std::string& name) {
  auto& ui = j.ui();
  if (!ui.find_named("button", "Open " + name)) {
    ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Projects")));
  }
  auto open = ui.wait_for_named("button", "Open " + name);
  ASSERT_TRUE(open) << why(open);
  ASSERT_TRUE(ui.click(*open));
  ASSERT_TRUE(ui.wait_until("location.hash.startsWith('#/project/') && document.getElementById('prompt') !== null"));
}

// Control+Enter submits the typed text; no Send button is clicked.
void send(WebDriverSession& ui, const std::string& text) {
  auto prompt = ui.wait_for("#prompt");
  ASSERT_TRUE(prompt) << why(prompt);
  ASSERT_TRUE(ui.type(*prompt, text));
  ASSERT_TRUE(ui.chord({key::Control, key::Enter}));
}

// Clearing the output folder first keeps screenshots and logs from an earlier run of the same
// journey apart from this one's.
Journey::Journey(std::string name, int screen_width, int screen_height)
    : name_(std::move(name)), x_(screen_width, screen_height), out_(std::filesystem::path(ZORV_UI_JOURNEY_DIR) / name_) {
  std::filesystem::remove_all(out_);
  std::filesystem::create_directories(out_);
  std::filesystem::create_directories(dir_ / "home");
  // Links the page opens go to a recording stand-in for the system's opener.
  tools_.add("xdg-open", "printf '%s\\n' \"$1\" >> '" + (dir_ / "opened.txt").string() + "'");
}

Journey::~Journey() {
  // What the screen showed when the journey failed.
  if (session_ && ::testing::Test::HasFailure()) {
    screenshot("failed");
    if (auto text = session_->script("return document.body.innerText;"))
      write_file(out_ / "failed.txt", text->is_string() ? text->get<std::string>() : text->dump());
  }
  // Stopping comes after the capture, because the screenshot and page text need the program still
  // running.
  stop();
}

// The checks run in order, and the first failing one gives the reason; nullopt means the journey
// can run.
std::optional<std::string> Journey::cannot_run() const {
  if (std::string_view(kProgram).empty()) return "this build has no window (ZORV_BUILD_SHELL=OFF)";
  if (x_.display().empty()) return "no X server could be started (Xvfb from scripts/setup): " + x_.why_not();
  if (!platform::find_in_path("WebKitWebDriver")) return "WebKitWebDriver is missing (webkit2gtk-driver from scripts/setup)";
  return std::nullopt;
}

void Journey::start(const std::string& program) {
  // Any earlier session is ended first, so at most one program runs per journey.
  stop();
  SessionOptions o;
  o.binary = program.empty() ? kProgram : program;
  if (!program_env_.empty()) {
    // A script between the driver and the program sets what only the program may see.
    std::string script = "#!/bin/sh\n";
    // An entry with no value is unset rather than exported empty.
    for (const auto& e : program_env_)
      script += e.value ? fmt::format("export {}={}\n", e.name, quote_for_posix_shell(*e.value)) : "unset " + e.name + "\n";
    // The driver reaches the program on its inspector's address alone: only that is spared a proxy given here.
    if (std::ranges::any_of(program_env_, [](const auto& e) { return e.name.ends_with("proxy") || e.name.ends_with("PROXY"); }))
      script += "export no_proxy=\"$WEBKIT_INSPECTOR_SERVER\" NO_PROXY=\"$WEBKIT_INSPECTOR_SERVER\"\n";
    // exec replaces the shell with the program, and "$@" passes on the driver's arguments
    // unchanged.
    script += fmt::format("exec {} \"$@\"\n", quote_for_posix_shell(o.binary));
    const auto wrapper = dir_ / "program-env.sh";
    write_file(wrapper, script);
    // Setting owner_all replaces the file's permissions with read, write and execute for the owner
    // alone.
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    o.binary = wrapper.string();
  }
  // Each launch gets its own log, numbered program-1.log, program-2.log and so on.
  o.log = out_ / fmt::format("program-{}.log", ++runs_);
  o.env = {{"DISPLAY", x_.display()},
           {"HOME", home().string()},
           {"XDG_DATA_HOME", (dir_ / "data").string()},
           {"XDG_CACHE_HOME", (dir_ / "cache").string()},
           {"XDG_CONFIG_HOME", (dir_ / "config").string()},
           {"XDG_RUNTIME_DIR", std::nullopt},
           {"ZORV_APP_IDENTIFIER", kIdentifier},
           {"PATH", tools_.path_value()},
           {"NO_PROXY", "127.0.0.1,localhost"},
           {"no_proxy", "127.0.0.1,localhost"},
           {"GTK_A11Y", "none"},
           {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}};
  // Entries the test added with its own environment settings follow the defaults above.
  o.env.insert(o.env.end(), env_.begin(), env_.end());
  o.args = {};
  // The program runs in the journey's folder, so no .env of the source tree is read.
  // A loaded machine sometimes gives the browser an inspector port another test's browser took
  // meanwhile, and the session cannot be made: a new driver is tried, with ports of its own.
  auto s = WebDriverSession::start(o);
  // Two retries, so at most three drivers are started before the test fails with the last log.
  for (int again = 0; again < 2 && !s; ++again) {
    std::cerr << "no session (" << why(s) << "), trying a new driver\n";
    s = WebDriverSession::start(o);
  }
  ASSERT_TRUE(s) << why(s) << "\n" << read_text(o.log);
  session_ = std::move(*s);
  // When a custom program is given, start() does not wait for the app's first view, because its
  // page may not have view-title.
  if (!program.empty()) return;
  auto ready = session_->wait_until("document.getElementById('view-title') !== null", 30s);
  ASSERT_TRUE(ready) << why(ready) << "\n" << read_text(o.log);
}

void Journey::stop() { session_.reset(); }

std::filesystem::path Journey::make_project(const std::string& name) {
  const auto p = home() / "Projects" / name;
  write_file(p / "pubspec.yaml", "name: " + name + "\ndependencies:\n  flutter:\n    sdk: flutter\n");
  write_file(p / "lib" / "main.dart", "void main() {}\n");
  return p;
}

// Lies inside the data directory that invoke() passes as --data-dir.
std::filesystem::path Journey::database() const { return dir_ / "data" / kIdentifier / "zorv.db"; }

// The request is written as one JSON line {"cmd", "args"} and only the first line of output is
// read as the reply. A reply that does not parse is discarded without throwing, and the result is
// then null. EXPECT is used so the test goes on after a failed command.
Json Journey::invoke(const std::string& command, const Json& args) {
  platform::ProcessSpec spec;
  // On standard input: a saved chat can be larger than one command-line argument may be.
  spec.argv = {ZORV_INVOKE_BIN, "--data-dir", (dir_ / "data" / kIdentifier).string()};
  spec.stdin_mode = platform::StdinMode::Data;
  spec.stdin_data = Json{{"cmd", command}, {"args", args}}.dump() + "\n";
  spec.env = {{"HOME", home().string()}, {"PATH", tools_.path_value()}};
  spec.cwd = dir_.path();
  platform::RunOptions o;
  o.timeout = 60s;
  auto out = platform::run_process(spec, o);
  EXPECT_TRUE(out && out->success()) << command << ": " << (out ? out->stdout_text : why(out));
  if (!out) return nullptr;
  std::istringstream lines(out->stdout_text);
  std::string first;
  std::getline(lines, first);
  Json reply = Json::parse(first, nullptr, false);
  EXPECT_TRUE(reply.is_object() && reply.value("ok", false)) << command << ": " << first;
  return reply.is_object() && reply.contains("value") ? reply["value"] : Json(nullptr);
}

void Journey::configure_provider() {
  // The program's AI settings point at the journey's local provider, so every model request goes
  // to that provider.
  invoke("set_setting", {{"key", "ai.base_url"}, {"value", provider_.base_url()}});
  invoke("set_setting", {{"key", "ai.api_key"}, {"value", "sk-journey"}});
  invoke("set_setting", {{"key", "ai.model"}, {"value", "deepseek-chat"}});
}

// nullopt when the settings reply failed or lacks the key.
std::optional<std::string> Journey::setting(const std::string& key) {
  const Json all = invoke("get_settings");
  if (!all.is_object() || !all.contains(key)) return std::nullopt;
  return all[key].get<std::string>();
}

void Journey::screenshot(const std::string& step) {
  // Screenshots are numbered in the order they are taken, for example 01-tree.png and then
  // 02-big-file.png.
  const auto file = out_ / fmt::format("{:02}-{}.png", ++shots_, step);
  run_on_display(x_.display(), {"import", "-window", "root", file.string()});
}

void Journey::expect_accessible(const std::string& where) {
  ASSERT_TRUE(session_);
  // Read once per process and shared by every journey.
  static const std::string axe = read_text(ZORV_AXE_JS);
  ASSERT_FALSE(axe.empty()) << "axe-core is missing at " << ZORV_AXE_JS << " (npm --prefix ui ci)";
  // The axe source is evaluated in the page, which then has to expose a global axe object.
  auto loaded = session_->script(axe + "\n;return typeof axe === 'object';");
  ASSERT_TRUE(loaded && *loaded == true) << why(loaded);
  // Only serious and critical violations are kept, each with at most three nodes' HTML, to keep
  // the failure output short.
  auto result = session_->async_script(R"js(
    const done = arguments[arguments.length - 1];
    axe.run(document, { resultTypes: ['violations'] })
      .then((r) => done(r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.slice(0, 3).map((n) => n.html) }))))
      .catch((e) => done({ error: String(e) }));
  )js");
  ASSERT_TRUE(result) << why(result);
  EXPECT_EQ(*result, Json::array()) << where << ": " << result->dump(2);
}

void Journey::listen_as_screen_reader() {
  ASSERT_TRUE(session_);
  // The announcements are collected in window.__heard, so a full page load discards them, and the
  // listener has to be installed again after one. Changes inside aria-busy regions are skipped.
  // Added nodes that hold a live region of their own are also skipped. An aria-atomic region is
  // read whole; any other region reads only the nodes that changed.
  auto installed = session_->script(R"js(
    window.__heard = [];
    const LIVE = '[role=status],[role=alert],[role=log],[aria-live]:not([aria-live=off])';
    const regionOf = (n) => {
      for (let e = n.nodeType === 1 ? n : n.parentElement; e; e = e.parentElement) {
        const live = e.getAttribute('aria-live');
        if (live === 'off') return null;
        if (live || ['status', 'alert', 'log'].includes(e.getAttribute('role'))) return e;
      }
      return null;
    };
    const said = (t) => (t || '').replace(/\s+/g, ' ').trim();
    new MutationObserver((records) => {
      const changed = new Map();
      const note = (n, at) => {
        // An alert is read when it appears; any other region only when it changes after it came.
        if (n.nodeType === 1 && n.matches('[role=alert]')) return void (said(n.textContent) && window.__heard.push(said(n.textContent)));
        if (n.nodeType === 1 && (n.matches(LIVE) || n.querySelector(LIVE))) return;
        if (at && !at.closest('[aria-busy=true]')) changed.set(at, [...(changed.get(at) || []), n]);
      };
      for (const r of records) {
        if (r.type === 'childList') for (const n of r.addedNodes) note(n, regionOf(r.target));
        else note(r.target, regionOf(r.target));
      }
      for (const [at, nodes] of changed) {
        const t = at.getAttribute('aria-atomic') === 'true' ? said(at.textContent) : said(nodes.map((n) => n.textContent).join(' '));
        if (t) window.__heard.push(t);
      }
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
    return true;
  )js");
  ASSERT_TRUE(installed) << why(installed);
}

// Answers an empty array when there is no session or the script fails.
Json Journey::heard() {
  if (!session_) return Json::array();
  auto said = session_->script("return window.__heard ?? [];");
  return said ? *said : Json::array();
}

// The title is placed as given inside an anchored search pattern; the first matching window is
// used, polled every 100 ms for up to 20 s.
bool Journey::send_keys_to_window(const std::string& title, const std::string& keys) {
  std::string id;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (id.empty() && std::chrono::steady_clock::now() < deadline) {
    std::istringstream ids(run_on_display(x_.display(), {"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}));
    std::getline(ids, id);
    if (id.empty()) std::this_thread::sleep_for(100ms);
  }
  if (id.empty()) return false;
  run_on_display(x_.display(), {"xdotool", "windowfocus", "--sync", id});
  // The screenshot shows the focused dialog before the keys change it.
  screenshot("dialog");
  run_on_display(x_.display(), {"xdotool", "key", "--clearmodifiers", keys});
  return true;
}

namespace {
// The pattern "." matches every visible window with a non-empty name.
std::vector<unsigned long> visible_windows(const std::string& display) {
  std::vector<unsigned long> out;
  std::istringstream ids(run_on_display(display, {"xdotool", "search", "--onlyvisible", "--name", "."}));
  for (std::string id; std::getline(ids, id);)
    if (!id.empty()) out.push_back(std::stoul(id));
  return out;
}
}  // namespace

bool Journey::window_shows() { return !visible_windows(x_.display()).empty(); }

// Sends WM_DELETE_WINDOW to every visible window; true means the requests were sent, not that the
// windows closed.
bool Journey::close_window() {
  const auto ids = visible_windows(x_.display());
  if (ids.empty()) return false;
  Display* d = XOpenDisplay(x_.display().c_str());
  if (!d) return false;
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
  for (unsigned long id : ids) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = id;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(del);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, id, False, NoEventMask, &e);
  }
  XFlush(d);
  XCloseDisplay(d);
  return true;
}

// Output from getwindowpid that does not start with a digit is skipped. The result is true only
// when each killed process has gone or become a zombie within 30 s.
bool Journey::kill_program() {
  std::vector<pid_t> pids;
  for (unsigned long id : visible_windows(x_.display())) {
    const std::string pid = run_on_display(x_.display(), {"xdotool", "getwindowpid", std::to_string(id)});
    if (!pid.empty() && std::isdigit(static_cast<unsigned char>(pid[0]))) pids.push_back(std::stoi(pid));
  }
  if (pids.empty()) return false;
  for (pid_t pid : pids) ::kill(pid, SIGKILL);
  return eventually([&] { return std::ranges::all_of(pids, [](pid_t pid) { return process_gone_or_zombie(pid); }); }, 30s);
}

}  // namespace zorv::testing
