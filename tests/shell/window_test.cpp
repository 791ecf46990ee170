// The real program under a virtual X server: its window, the bridge seen from a test page, the native
// dialogs, link opening, and start-up failures.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "app/json.h"
#include "shell/child.h"
#include "support/temp_dir.h"

namespace zorv::testing {
namespace {

#ifdef ZORV_E2E_BIN
constexpr bool kHasWindow = true;
#else
constexpr bool kHasWindow = false;
#endif

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// A private Xvfb on a display number it picks itself.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
    std::vector<std::string> argv{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"};
    child_ = std::make_unique<Child>(argv, std::map<std::string, std::string>{}, dir_ / "out", dir_ / "err");
    close(fds[1]);
    if (!child_->started()) {
      close(fds[0]);
      return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[16];
      const auto n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') != std::string::npos) display_ = ":" + number.substr(0, number.find('\n'));
  }
  const std::string& display() const { return display_; }
  std::string why_not() const { return read_file(dir_ / "err"); }

 private:
  TempDir dir_;
  std::unique_ptr<Child> child_;
  std::string display_;
};

struct Window {
  std::string id;
  int x = 0, y = 0, width = 0, height = 0;
};

std::vector<Window> visible_windows(const std::string& display, const std::string& title) {
  const std::map<std::string, std::string> env{{"DISPLAY", display}};
  std::vector<Window> out;
  std::istringstream ids(run_capture({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, env));
  for (std::string id; std::getline(ids, id);) {
    const auto geometry = run_capture({"xdotool", "getwindowgeometry", id}, env);
    std::smatch m;
    static const std::regex re(R"(Position: (-?\d+),(-?\d+)[^\n]*\n\s*Geometry: (\d+)x(\d+))");
    if (!std::regex_search(geometry, m, re)) continue;
    out.push_back({id, std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])});
  }
  return out;
}

[[maybe_unused]] std::optional<Window> main_window(const std::string& display) {
  for (const auto& w : visible_windows(display, "Zorv"))
    if (w.width >= 960) return w;
  return std::nullopt;
}

[[maybe_unused]] std::vector<Window> dialogs(const std::string& display) {
  std::vector<Window> out;
  for (const auto& w : visible_windows(display, "Zorv"))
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
    write_file(dir_ / "bin" / "xdg-open",
               "#!/bin/sh\n{ echo \"argc=$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> '" +
                   opened_file().string() + "'\n");
    std::filesystem::permissions(dir_ / "bin" / "xdg-open", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(dir_ / "home");
    const char* path = std::getenv("PATH");
    env_ = {{"DISPLAY", display},
            {"HOME", (dir_ / "home").string()},
            {"XDG_DATA_HOME", (dir_ / "data").string()},
            {"XDG_CACHE_HOME", (dir_ / "cache").string()},
            {"XDG_CONFIG_HOME", (dir_ / "config").string()},
            {"XDG_RUNTIME_DIR", ""},
            {"ZORV_APP_IDENTIFIER", identifier},
            {"PATH", (dir_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")}};
    program_ = program;
  }
  void start() { child_ = std::make_unique<Child>(std::vector<std::string>{program_}, env_, dir_ / "out", dir_ / "err", dir_.path()); }
  Child& child() { return *child_; }
  std::filesystem::path data_dir(const std::string& identifier = "dev.zorv.e2e") const { return dir_ / "data" / identifier; }
  std::filesystem::path opened_file() const { return dir_ / "opened.txt"; }
  std::string out() const { return read_file(dir_ / "out"); }
  std::string err() const { return read_file(dir_ / "err"); }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::string program_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<Child> child_;
};

std::map<std::string, std::string> with_display(const std::string& display) { return {{"DISPLAY", display}}; }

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

#define REQUIRE_DISPLAY(server)                                                                              \
  if ((server).display().empty())                                                                           \
  GTEST_SKIP() << "no X server could be started (Xvfb from scripts/setup is needed for the window tests): " \
               << (server).why_not()

TEST(Window, TheBridgeDialogsAndLinksWorkFromTheProgramsOwnPage) {
  if (!kHasWindow) GTEST_SKIP() << "this build has no window (ZORV_BUILD_SHELL=OFF)";
#ifdef ZORV_E2E_BIN
  VirtualDisplay x;
  REQUIRE_DISPLAY(x);
  ProgramRun run(ZORV_E2E_BIN, x.display());
  run.start();
  const auto db = run.data_dir() / "zorv.db";

  std::optional<std::string> result;
  ASSERT_TRUE(wait_until([&] { return (result = stored_setting(db, "e2e.result")).has_value(); }, std::chrono::seconds(60)))
      << "the test page stored no result\nstdout:\n" << run.out() << "\nstderr:\n" << run.err();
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
  EXPECT_EQ(r["alertReturned"], true);  // the page went on while the alert was still open
  EXPECT_EQ(stored_setting(db, "e2e.n39"), "39");

  // The window: inner size, centred, minimum size.
  std::optional<Window> w;
  ASSERT_TRUE(wait_until([&] { return (w = main_window(x.display())).has_value(); }, std::chrono::seconds(10)));
  expect_centred_inner_size(*w);
  const auto hints = run_capture({"xprop", "-id", w->id, "WM_NORMAL_HINTS"}, with_display(x.display()));
  EXPECT_NE(hints.find("program specified minimum size: 960 by 640"), std::string::npos) << hints;

  // The alert's message box is still open beside the confirmation that followed it; both are answered
  // with Return (OK).
  ASSERT_TRUE(wait_until([&] { return dialogs(x.display()).size() == 2; }, std::chrono::seconds(10)));
  for (std::size_t left = 2; left > 0; --left) {
    press_return_on(x.display(), dialogs(x.display()).back());
    ASSERT_TRUE(wait_until([&] { return dialogs(x.display()).size() < left; }, std::chrono::seconds(10)));
  }
  ASSERT_TRUE(wait_until([&] { return stored_setting(db, "e2e.confirm").has_value(); }, std::chrono::seconds(10)));
  EXPECT_EQ(stored_setting(db, "e2e.confirm"), "true");

  // An ftp link with target _blank is left to the web view; the https one goes to xdg-open whole.
  click(x.display(), *w, 100, 50);
  click(x.display(), *w, 100, 250);
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(run.opened_file()); }, std::chrono::seconds(10)));
  wait_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(read_file(run.opened_file()), "argc=1\nhttps://example.com/p?a=1&b=$(id);c|d%27e\n");
  EXPECT_FALSE(run.child().wait(std::chrono::milliseconds(0)).has_value()) << "the program ended";
#endif
}

TEST(Window, TheProgramOpensItsStartPageInACentredWindow) {
  if (!kHasWindow) GTEST_SKIP() << "this build has no window (ZORV_BUILD_SHELL=OFF)";
#ifdef ZORV_BIN
  VirtualDisplay x;
  REQUIRE_DISPLAY(x);
  ProgramRun run(ZORV_BIN, x.display());
  run.start();
  std::optional<Window> w;
  ASSERT_TRUE(wait_until([&] { return (w = main_window(x.display())).has_value(); }, std::chrono::seconds(30)))
      << run.err();
  expect_centred_inner_size(*w);
  EXPECT_TRUE(std::filesystem::exists(run.data_dir() / "zorv.db"));
  EXPECT_TRUE(dialogs(x.display()).empty());
#endif
}

TEST(StartUp, FailuresExitWith101AndTheirMessage) {
#ifdef ZORV_BIN
  std::unique_ptr<VirtualDisplay> x;
  if (kHasWindow) {
    x = std::make_unique<VirtualDisplay>();
    REQUIRE_DISPLAY(*x);
  }
  const std::string display = x ? x->display() : "";
  {
    ProgramRun run(ZORV_BIN, display);
    write_file(run.data_dir(), "a regular file where the data folder should be");
    run.start();
    auto status = run.child().wait(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 101);
    const std::string err = run.err();
    EXPECT_TRUE(err.starts_with("failed to open database: ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  {
    ProgramRun run(ZORV_BIN, display, "");
    run.start();
    auto status = run.child().wait(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 101);
    EXPECT_EQ(run.err(), "app data dir unavailable\n");
  }
  if (kHasWindow) {
    ProgramRun run(ZORV_BIN, ":9999");  // no X server there
    run.start();
    auto status = run.child().wait(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 101);
    EXPECT_TRUE(run.err().starts_with("error while running Zorv: ")) << run.err();
  }
#endif
}

TEST(StartUp, WithoutTheWindowTheProgramSaysSo) {
  if (kHasWindow) GTEST_SKIP() << "this build has the window";
#ifdef ZORV_BIN
  ProgramRun run(ZORV_BIN, "");
  run.start();
  auto status = run.child().wait(std::chrono::seconds(30));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  EXPECT_NE(run.out().find("this build has no window"), std::string::npos) << run.out();
  EXPECT_TRUE(std::filesystem::exists(run.data_dir() / "zorv.db"));
#endif
}

}  // namespace
}  // namespace zorv::testing
