// The real program under a virtual X server: its window, the bridge seen from a test page, the native
// dialogs, link opening, and start-up failures.
#include <sqlite3.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <cstdio>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "base/json.h"
#include "base/utf8.h"
#include "platform/process.h"
#include "support/fake_tools.h"
#include "support/temp_dir.h"
#include "support/virtual_display.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;
using platform::EnvOverride;
using platform::ProcessSpec;

#ifdef ZORV_E2E_BIN
constexpr bool kHasWindow = true;
#else
constexpr bool kHasWindow = false;
#endif

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// Polls cond until it holds or the time-out passes.
bool wait_until(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
}

platform::RunOptions within(std::chrono::milliseconds timeout) {
  platform::RunOptions o;
  o.timeout = timeout;
  return o;
}

// Runs a tool to its end and returns its standard output ("" when it cannot run).
std::string run_capture(std::vector<std::string> argv, std::vector<EnvOverride> env = {}) {
  ProcessSpec spec;
  spec.argv = std::move(argv);
  spec.env = std::move(env);
  auto out = platform::run_process(spec, within(20s));
  return out ? out->stdout_text : "";
}

struct Window {
  std::string id;
  int x = 0, y = 0, width = 0, height = 0;
};

// Visible windows whose title matches the pattern (a regular expression).
std::vector<Window> visible_windows(const std::string& display, const std::string& pattern) {
  const std::vector<EnvOverride> env{{"DISPLAY", display}};
  std::vector<Window> out;
  std::istringstream ids(run_capture({"xdotool", "search", "--onlyvisible", "--name", pattern}, env));
  for (std::string id; std::getline(ids, id);) {
    // "Window N\n  Position: X,Y (screen: 0)\n  Geometry: WxH\n"
    const auto geometry = run_capture({"xdotool", "getwindowgeometry", id}, env);
    const auto position = geometry.find("Position: "), size = geometry.find("Geometry: ");
    Window w{id};
    if (position == std::string::npos || size == std::string::npos ||
        std::sscanf(geometry.c_str() + position, "Position: %d,%d", &w.x, &w.y) != 2 ||
        std::sscanf(geometry.c_str() + size, "Geometry: %dx%d", &w.width, &w.height) != 2)
      continue;
    out.push_back(w);
  }
  return out;
}

// The main window's title follows its page's (which names the program); the dialogs are "Zorv".
[[maybe_unused]] std::optional<Window> main_window(const std::string& display) {
  for (const auto& w : visible_windows(display, "Zorv"))
    if (w.width >= 960) return w;
  return std::nullopt;
}

[[maybe_unused]] std::vector<Window> dialogs(const std::string& display) {
  std::vector<Window> out;
  for (const auto& w : visible_windows(display, "^Zorv$"))
    if (w.width < 960) out.push_back(w);
  return out;
}

[[maybe_unused]] std::optional<std::string> stored_setting(const std::filesystem::path& db_path, const std::string& key) {
  if (!std::filesystem::exists(db_path)) return std::nullopt;
  sqlite3* db = nullptr;
  std::optional<std::string> value;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = ?1", -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return value;
}

// One run of the program on a fresh data folder, with a fake xdg-open on PATH.
class ProgramRun {
 public:
  ProgramRun(const std::string& program, const std::string& display, const std::string& identifier = "dev.zorv.e2e") {
    tools_.add("xdg-open", "{ echo \"argc=$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> '" +
                               opened_file().string() + "'");
    std::filesystem::create_directories(dir_ / "home");
    spec_.argv = {program};
    spec_.cwd = dir_.path();  // no .env of the source tree is read
    spec_.merge_stderr = true;
    spec_.env = {{"DISPLAY", display.empty() ? std::nullopt : std::optional(display)},
                 {"HOME", (dir_ / "home").string()},
                 {"XDG_DATA_HOME", (dir_ / "data").string()},
                 {"XDG_CACHE_HOME", (dir_ / "cache").string()},
                 {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                 {"XDG_RUNTIME_DIR", std::nullopt},
                 {"ZORV_APP_IDENTIFIER", identifier},
                 {"PATH", tools_.path_value()}};
  }
  // Runs the program to its end (start-up failures, the build without a window).
  platform::ProcessOutput run_to_end() {
    auto out = platform::run_process(spec_, within(30s));
    EXPECT_TRUE(out) << app_error_display(out.error());
    return out ? *out : platform::ProcessOutput{};
  }
  void set_env(std::string name, std::string value) { spec_.env.push_back({std::move(name), std::move(value)}); }
  void start() {
    auto child = platform::Child::spawn(spec_);
    ASSERT_TRUE(child) << app_error_display(child.error());
    child_.emplace(std::move(*child));
  }
  // Waits for cond while reading the program's output, so it never blocks on a full pipe.
  bool wait_for(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
    return wait_until(
        [&] {
          if (child_) child_->pump(0ms, [&](platform::Stream, std::string_view s) { output_ += s; });
          return cond();
        },
        timeout);
  }
  bool still_running() { return child_ && !child_->try_wait(); }
  pid_t pid() const { return child_ ? child_->pid() : -1; }
  // Runs the program on another run's data folder (as a second start by the same user would).
  void share_data_folder_of(const ProgramRun& other) { set_env("XDG_DATA_HOME", (other.dir_ / "data").string()); }
  // The exit status once the started program has ended, its output read meanwhile.
  std::optional<platform::ExitStatus> ended(std::chrono::milliseconds timeout) {
    std::optional<platform::ExitStatus> status;
    wait_for([&] { return (status = child_->try_wait()).has_value(); }, timeout);
    if (status) child_->pump(0ms, [&](platform::Stream, std::string_view s) { output_ += s; });
    return status;
  }
  std::filesystem::path data_dir(const std::string& identifier = "dev.zorv.e2e") const { return dir_ / "data" / identifier; }
  std::filesystem::path opened_file() const { return dir_ / "opened.txt"; }
  const std::string& output() const { return output_; }

 private:
  TempDir dir_;
  FakeTools tools_;
  ProcessSpec spec_;
  std::optional<platform::Child> child_;
  std::string output_;
};

std::vector<EnvOverride> with_display(const std::string& display) { return {{"DISPLAY", display}}; }

[[maybe_unused]] void press_return_on(const std::string& display, const Window& w) {
  run_capture({"xdotool", "windowfocus", "--sync", w.id, "key", "--window", w.id, "Return"}, with_display(display));
}

[[maybe_unused]] void click(const std::string& display, const Window& w, int x, int y) {
  run_capture({"xdotool", "mousemove", "--window", w.id, "--sync", std::to_string(x), std::to_string(y), "click", "1"},
              with_display(display));
}

[[maybe_unused]] void expect_centred_inner_size(const Window& w) {
  EXPECT_EQ(w.width, 1440);
  EXPECT_EQ(w.height, 900);
  EXPECT_EQ(w.x, (kScreenWidth - 1440) / 2);
  EXPECT_EQ(w.y, (kScreenHeight - 900) / 2);
}

// The main window once it has the size wanted, or as it stands after 30 s: a loaded machine may show
// it mapped before it took its size.
[[maybe_unused]] std::optional<Window> settled_main_window(ProgramRun& run, const std::string& display, int width,
                                                          int height) {
  std::optional<Window> w;
  run.wait_for([&] {
    if (auto now = main_window(display)) w = now;
    return w && w->width == width && w->height == height;
  }, 30s);
  return w;
}

// The window that has the keyboard focus (xdotool's id), empty when none of the program's has it.
[[maybe_unused]] std::string focused_window(const std::string& display) {
  const auto out = run_capture({"xdotool", "getwindowfocus", "-f"}, with_display(display));
  return std::string(trim_white_space(out));
}

[[maybe_unused]] std::vector<Window> main_windows(const std::string& display) {
  std::vector<Window> out;
  for (const auto& w : visible_windows(display, "Zorv"))
    if (w.width >= 960) out.push_back(w);
  return out;
}

#define REQUIRE_DISPLAY(server)                                                                              \
  if ((server).display().empty())                                                                           \
  GTEST_SKIP() << "no X server could be started (Xvfb from scripts/setup is needed for the window tests): " \
               << (server).why_not()

TEST(Window, TheBridgeDialogsAndLinksWorkFromTheProgramsOwnPage) {
  if (!kHasWindow) GTEST_SKIP() << "this build has no window (ZORV_BUILD_SHELL=OFF)";
#ifdef ZORV_E2E_BIN
  VirtualDisplay x(kScreenWidth, kScreenHeight);
  REQUIRE_DISPLAY(x);
  ProgramRun run(ZORV_E2E_BIN, x.display());
  run.start();
  const auto db = run.data_dir() / "zorv.db";

  std::optional<std::string> result;
  ASSERT_TRUE(run.wait_for([&] { return (result = stored_setting(db, "e2e.result")).has_value(); }, 60s))
      << "the test page stored no result; the program wrote:\n" << run.output();
  const Json r = Json::parse(*result);
  SCOPED_TRACE(r.dump(2));
  EXPECT_EQ(r["bridge"], true);
  EXPECT_EQ(r["identity"], Json({{"name", "Zorv"}, {"version", "0.1.4"}, {"description", "Zorv — Mobile Development Agent Platform"}}));
  EXPECT_EQ(r["inlineScriptBlocked"], true);
  EXPECT_EQ(r["settingsProvider"], "zorv");
  EXPECT_EQ(r["unknown"], "Command no_such_command not found");
  EXPECT_EQ(r["badArgs"], "invalid args `value` for command `set_setting`: command set_setting missing required key value");
  EXPECT_EQ(r["fileOpen"], "only http, https, mailto and tel addresses can be opened");
  EXPECT_EQ(r["manyAnswered"], true);
  EXPECT_EQ(r["eventCount"], 25);
  EXPECT_EQ(r["eventsInOrder"], true);
  EXPECT_EQ(r["otherEvents"], 0);
  EXPECT_EQ(r["growWhole"], true);  // a growing text reaches listeners whole, though only its new part travels
  EXPECT_EQ(r["growEnd"], true);
  EXPECT_EQ(r["growDone"], true);
  EXPECT_EQ(r["piecesWhole"], true);  // a text streamed in pieces reaches listeners whole so far
  EXPECT_EQ(r["piecesLast"], "Hello wörld!");
  EXPECT_EQ(r["alertReturned"], true);  // the page went on while the alert was still open
  EXPECT_EQ(stored_setting(db, "e2e.n39"), "39");

  // The window: inner size, centred, minimum size.
  const auto w = settled_main_window(run, x.display(), 1440, 900);
  ASSERT_TRUE(w) << run.output();
  expect_centred_inner_size(*w);
  // The page's title names the window.
  const auto title = run_capture({"xdotool", "getwindowname", w->id}, with_display(x.display()));
  EXPECT_EQ(trim_white_space(title), "Zorv bridge check");
  const auto hints = run_capture({"xprop", "-id", w->id, "WM_NORMAL_HINTS"}, with_display(x.display()));
  EXPECT_NE(hints.find("program specified minimum size: 960 by 640"), std::string::npos) << hints;

  // The alert's message box is still open beside the confirmation that followed it; both are answered
  // with Return (OK).
  ASSERT_TRUE(run.wait_for([&] { return dialogs(x.display()).size() == 2; }, 30s));
  for (std::size_t left = 2; left > 0; --left) {
    press_return_on(x.display(), dialogs(x.display()).back());
    ASSERT_TRUE(run.wait_for([&] { return dialogs(x.display()).size() < left; }, 30s));
  }
  ASSERT_TRUE(run.wait_for([&] { return stored_setting(db, "e2e.confirm").has_value(); }, 30s));
  EXPECT_EQ(stored_setting(db, "e2e.confirm"), "true");

  // An ftp link with target _blank is left to the web view; the https one goes to xdg-open whole, on
  // a click and on a middle click.
  click(x.display(), *w, 100, 50);
  click(x.display(), *w, 100, 250);
  ASSERT_TRUE(run.wait_for([&] { return std::filesystem::exists(run.opened_file()); }, 30s));
  run_capture({"xdotool", "click", "2"}, with_display(x.display()));  // the pointer is still on the link
  const std::string opened = "argc=1\nhttps://example.com/p?a=1&b=$(id);c|d%27e\n";
  run.wait_for([&] { return read_file(run.opened_file()).size() > opened.size(); }, 30s);
  run.wait_for([] { return false; }, 300ms);
  EXPECT_EQ(read_file(run.opened_file()), opened + opened);
  EXPECT_TRUE(run.still_running()) << run.output();
#endif
}

TEST(Window, TheProgramOpensItsStartPageInACentredWindow) {
  if (!kHasWindow) GTEST_SKIP() << "this build has no window (ZORV_BUILD_SHELL=OFF)";
#ifdef ZORV_BIN
  VirtualDisplay x(kScreenWidth, kScreenHeight);
  REQUIRE_DISPLAY(x);
  ProgramRun run(ZORV_BIN, x.display());
  run.start();
  const auto w = settled_main_window(run, x.display(), 1440, 900);
  ASSERT_TRUE(w) << run.output();
  expect_centred_inner_size(*w);
  // Its icon comes in each size the program has, the 256-pixel one for a screen at scale 2.
  const auto icons = run_capture({"xprop", "-len", "100000000", "-id", w->id, "_NET_WM_ICON"}, with_display(x.display()));
  for (const char* size : {"Icon (32 x 32)", "Icon (128 x 128)", "Icon (256 x 256)"})
    EXPECT_NE(icons.find(size), std::string::npos) << size << " missing from " << icons.size() << " bytes";
  EXPECT_TRUE(std::filesystem::exists(run.data_dir() / "zorv.db"));
  // The folder that holds the database is private from the moment the program makes it.
  struct stat folder {};
  ASSERT_EQ(::stat(run.data_dir().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_TRUE(dialogs(x.display()).empty());
#endif
}

// On a screen smaller than its size (in the screen's own pixels, or in the doubled ones of a scale of
// 2) the window opens as large as the screen, never below its minimum, and starts on the screen.
TEST(Window, OnASmallScreenTheWindowOpensNoLargerThanTheScreen) {
  if (!kHasWindow) GTEST_SKIP() << "this build has no window (ZORV_BUILD_SHELL=OFF)";
#ifdef ZORV_BIN
  struct Case {
    int screen_w, screen_h;
    std::string scale;
    int w, h;  // in the screen's pixels
  };
  const std::vector<Case> cases = {
      {1366, 768, "", 1366, 768},
      {2560, 1440, "2", 2560, 1440},
      {1024, 600, "", 1024, 640},  // the minimum height wins over the screen's
      {3840, 2160, "2", 2880, 1800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{}x{} scale {}", c.screen_w, c.screen_h, c.scale.empty() ? "1" : c.scale));
    VirtualDisplay x(c.screen_w, c.screen_h);
    REQUIRE_DISPLAY(x);
    ProgramRun run(ZORV_BIN, x.display());
    if (!c.scale.empty()) run.set_env("GDK_SCALE", c.scale);
    run.start();
    const auto w = settled_main_window(run, x.display(), c.w, c.h);
    ASSERT_TRUE(w) << run.output();
    EXPECT_EQ(w->width, c.w);
    EXPECT_EQ(w->height, c.h);
    EXPECT_GE(w->x, 0);
    EXPECT_GE(w->y, 0);
    EXPECT_LE(w->x + w->width, std::max(c.screen_w, c.w));
  }
#endif
}

// One window per data folder: a second start on a folder whose window runs brings that window forward
// and ends quietly (two windows would each save their chats whole over the other's). A window that does
// not answer is reported instead of opened beside; one that was killed leaves nothing in the way of
// the next start; another folder's window is a window of its own.
TEST(Window, ASecondStartOnTheSameDataFolderBringsTheRunningWindowForward) {
  if (!kHasWindow) GTEST_SKIP() << "this build has no window (ZORV_BUILD_SHELL=OFF)";
#ifdef ZORV_BIN
  VirtualDisplay x(kScreenWidth, kScreenHeight);
  REQUIRE_DISPLAY(x);
  const std::string display = x.display();
  ProgramRun first(ZORV_BIN, display);
  first.start();
  const auto w = settled_main_window(first, display, 1440, 900);
  ASSERT_TRUE(w) << first.output();

  ProgramRun elsewhere(ZORV_BIN, display);
  elsewhere.start();
  std::optional<Window> other;
  ASSERT_TRUE(elsewhere.wait_for([&] {
    for (const auto& m : main_windows(display))
      if (m.id != w->id) other = m;
    return other.has_value();
  }, 60s)) << "another data folder opened no window of its own:\n" << elsewhere.output();
  run_capture({"xdotool", "windowfocus", "--sync", other->id}, with_display(display));
  ASSERT_EQ(focused_window(display), other->id);

  {
    ProgramRun second(ZORV_BIN, display);
    second.share_data_folder_of(first);
    second.start();
    const auto status = second.ended(60s);
    ASSERT_TRUE(status) << "the second start still runs:\n" << second.output();
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(second.output(), "");
    EXPECT_TRUE(first.wait_for([&] { return focused_window(display) == w->id; }, 30s))
        << "the running window was not brought forward; the focus is on " << focused_window(display);
    EXPECT_EQ(main_windows(display).size(), 2u);
    EXPECT_TRUE(first.still_running()) << first.output();
    EXPECT_TRUE(elsewhere.still_running()) << elsewhere.output();
  }
  {
    // A window that hangs (stopped here) never answers: the start says so in its dialog and fails.
    ASSERT_EQ(::kill(first.pid(), SIGSTOP), 0);
    ProgramRun second(ZORV_BIN, display);
    second.share_data_folder_of(first);
    second.start();
    std::vector<Window> shown;
    EXPECT_TRUE(second.wait_for([&] { return !(shown = dialogs(display)).empty(); }, 90s)) << second.output();
    if (!shown.empty()) press_return_on(display, shown.front());
    const auto status = second.ended(30s);
    ::kill(first.pid(), SIGCONT);
    ASSERT_TRUE(status) << second.output();
    EXPECT_EQ(status->code, 101);
    EXPECT_NE(second.output().find("but its window does not answer."), std::string::npos) << second.output();
    EXPECT_EQ(main_windows(display).size(), 2u);
  }
  {
    // Killed, as a crash would end it: the next start on its folder opens its window.
    ASSERT_EQ(::kill(first.pid(), SIGKILL), 0);
    ASSERT_TRUE(first.ended(30s));
    ASSERT_TRUE(wait_until([&] { return main_windows(display).size() == 1; }, 30s));
    ProgramRun next(ZORV_BIN, display);
    next.share_data_folder_of(first);
    next.start();
    EXPECT_TRUE(next.wait_for([&] { return main_windows(display).size() == 2; }, 60s)) << next.output();
    EXPECT_TRUE(next.still_running()) << next.output();
  }
#endif
}

TEST(StartUp, FailuresExitWith101AndTheirMessage) {
#ifdef ZORV_BIN
  std::unique_ptr<VirtualDisplay> x;
  if (kHasWindow) {
    x = std::make_unique<VirtualDisplay>(kScreenWidth, kScreenHeight);
    REQUIRE_DISPLAY(*x);
  }
  const std::string display = x ? x->display() : "";
  // With a window, the message is shown in a dialog too (a program started from a desktop has no
  // visible error stream), and the program ends once the user closes it.
  const auto run_failing = [&](ProgramRun& run) -> std::pair<int, std::string> {
    if (!x) {
      const auto out = run.run_to_end();
      EXPECT_EQ(out.ending, platform::Ending::Exited);
      return {out.status.code, out.stdout_text};
    }
    run.start();
    std::vector<Window> shown;
    EXPECT_TRUE(run.wait_for([&] { return !(shown = dialogs(display)).empty(); }, 30s)) << run.output();
    EXPECT_TRUE(run.still_running());
    if (!shown.empty()) press_return_on(display, shown.front());
    const auto status = run.ended(30s);
    EXPECT_TRUE(status) << run.output();
    EXPECT_TRUE(dialogs(display).empty());
    return {status ? status->code : -1, run.output()};
  };
  {
    ProgramRun run(ZORV_BIN, display);
    write_file(run.data_dir(), "a regular file where the data folder should be");
    const auto [code, err] = run_failing(run);
    EXPECT_EQ(code, 101);
    EXPECT_TRUE(err.starts_with("failed to open database: ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  {
    ProgramRun run(ZORV_BIN, display, "");
    const auto [code, err] = run_failing(run);
    EXPECT_EQ(code, 101);
    EXPECT_EQ(err, "app data dir unavailable\n");
  }
  if (kHasWindow) {
    ProgramRun run(ZORV_BIN, ":9999");  // no X server there: no dialog either
    const auto out = run.run_to_end();
    EXPECT_EQ(out.status.code, 101);
    EXPECT_TRUE(out.stdout_text.starts_with("error while running Zorv: ")) << out.stdout_text;
  }
#endif
}

TEST(StartUp, WithoutTheWindowTheProgramSaysSo) {
  if (kHasWindow) GTEST_SKIP() << "this build has the window";
#ifdef ZORV_BIN
  ProgramRun run(ZORV_BIN, "");
  const auto out = run.run_to_end();
  EXPECT_EQ(out.status.code, 0);
  EXPECT_NE(out.stdout_text.find("this build has no window"), std::string::npos) << out.stdout_text;
  EXPECT_TRUE(std::filesystem::exists(run.data_dir() / "zorv.db"));
#endif
}

TEST(Window, AFileDroppedOnTheWindowLeavesTheProgramsPageInPlace) {
  if (!kHasWindow) GTEST_SKIP() << "this build has no window (ZORV_BUILD_SHELL=OFF)";
#if defined(ZORV_E2E_BIN) && defined(ZORV_DRAG_SOURCE_BIN)
  VirtualDisplay x(kScreenWidth, kScreenHeight);
  REQUIRE_DISPLAY(x);
  ProgramRun run(ZORV_E2E_BIN, x.display());
  run.start();
  // The test page has loaded once it stores its result; its message box and confirmation are answered.
  ASSERT_TRUE(run.wait_for([&] { return stored_setting(run.data_dir() / "zorv.db", "e2e.result").has_value(); }, 60s))
      << run.output();
  ASSERT_TRUE(run.wait_for([&] { return dialogs(x.display()).size() == 2; }, 30s));
  for (std::size_t left = 2; left > 0; --left) {
    press_return_on(x.display(), dialogs(x.display()).back());
    ASSERT_TRUE(run.wait_for([&] { return dialogs(x.display()).size() < left; }, 30s));
  }
  std::optional<Window> w;
  ASSERT_TRUE(run.wait_for([&] { return (w = main_window(x.display())).has_value(); }, 30s)) << run.output();

  // A page that names itself, as a file a user drags out of a file manager.
  TempDir files;
  write_file(files / "notes.html", "<!doctype html><title>Dropped page</title><p>notes</p>");
  ProcessSpec spec;
  spec.argv = {ZORV_DRAG_SOURCE_BIN, "file://" + (files / "notes.html").string()};
  spec.env = with_display(x.display());
  auto source = platform::Child::spawn(spec);
  ASSERT_TRUE(source) << app_error_display(source.error());
  std::vector<Window> shown;
  ASSERT_TRUE(wait_until([&] { return !(shown = visible_windows(x.display(), "^drag source$")).empty(); }, 30s));

  // Press on the source, move over the program's window in steps (the drag starts past a threshold
  // and the target hears motion), and let go there.
  const std::string cx = std::to_string(w->x + w->width / 2), cy = std::to_string(w->y + w->height / 2);
  run_capture({"xdotool", "mousemove", "--sync", "60", "60", "mousedown", "1"}, with_display(x.display()));
  for (const auto& [px, py] : std::vector<std::pair<int, int>>{{90, 90}, {150, 150}, {400, 300}, {w->x + w->width / 2 - 20, w->y + w->height / 2}}) {
    run_capture({"xdotool", "mousemove", "--sync", std::to_string(px), std::to_string(py)}, with_display(x.display()));
    wait_until([] { return false; }, 150ms);
  }
  run_capture({"xdotool", "mousemove", "--sync", cx, cy}, with_display(x.display()));
  wait_until([] { return false; }, 300ms);
  run_capture({"xdotool", "mouseup", "1"}, with_display(x.display()));

  // Had the web view followed the drop, the window would take the dropped page's title.
  EXPECT_FALSE(run.wait_for([&] { return !visible_windows(x.display(), "^Dropped page$").empty(); }, 5s));
  EXPECT_FALSE(main_window(x.display()) == std::nullopt);
  EXPECT_TRUE(run.still_running()) << run.output();
#endif
}

}  // namespace
}  // namespace zorv::testing
