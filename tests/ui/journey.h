#pragma once
// One run of the real program (its test build) under a private X server, driven through
// WebKitWebDriver, on a fresh data folder with a loopback model provider and fake tools on PATH.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/json.h"
#include "support/fake_provider.h"
#include "support/fake_tools.h"
#include "support/temp_dir.h"
#include "support/virtual_display.h"
#include "support/webdriver.h"

namespace zorv::testing {

class Journey {
 public:
  // name is the folder of this journey's screenshots and logs under build/ui-journeys/.
  // The X screen is screen_width × screen_height pixels.
  explicit Journey(std::string name, int screen_width = 1920, int screen_height = 1080);
  ~Journey();

  // Why the journey cannot run here (no X server, no WebKitWebDriver), or nothing.
  std::optional<std::string> cannot_run() const;

  // Starts the program (again, on the same data folder) and waits for its first view; another
  // program of the test build may be named instead (then nothing is waited for).
  void start(const std::string& program = "");
  // Ends the program.
  void stop();
  // An environment variable the program gets from its next start on (a deployment setting).
  void set_env(std::string name, std::string value) { env_.push_back({std::move(name), std::move(value)}); }
  // Variables only the program gets, not the driver that starts it; absent values remove the variable.
  // With a proxy among them, no_proxy spares the driver's connection alone, not loopback as a whole.
  void set_program_env(std::string name, std::optional<std::string> value) {
    program_env_.push_back({std::move(name), std::move(value)});
  }

  // A start that failed has already reported why; the test then ends here, not on a null session.
  WebDriverSession& ui() {
    if (!session_) throw std::runtime_error("the window has no session: its start failed");
    return *session_;
  }
  FakeProvider& provider() { return provider_; }
  const std::string& display() const { return x_.display(); }
  std::filesystem::path home() const { return dir_ / "home"; }
  std::filesystem::path out_dir() const { return out_; }

  // A Flutter project folder under the home folder.
  std::filesystem::path make_project(const std::string& name);
  // Runs one command on the program's database with zorv-invoke (the program may be running).
  Json invoke(const std::string& command, const Json& args = Json::object());
  // Points the provider settings at the loopback provider.
  void configure_provider();
  std::optional<std::string> setting(const std::string& key);
  // The program's SQLite file.
  std::filesystem::path database() const;

  // A picture of the X screen, kept as build/ui-journeys/<name>/<NN>-<step>.png.
  void screenshot(const std::string& step);
  // axe-core on the current page: no serious or critical violation.
  void expect_accessible(const std::string& where);
  // From now on, what the page's live regions say is kept as a screen reader hears it; heard() gives
  // it in order. A region that comes with its text already in it, or that changes while it is busy,
  // says nothing: screen readers miss those.
  void listen_as_screen_reader();
  Json heard();
  // Waits for a visible top-level window with this title and sends it keys (xdotool syntax).
  bool send_keys_to_window(const std::string& title, const std::string& keys);
  // Asks the program's visible windows to close, as a window manager's close button does
  // (WM_DELETE_WINDOW); false when no window shows.
  bool close_window();
  // Whether a window of the program shows.
  bool window_shows();
  // Kills the program outright (SIGKILL, as a crash or the system's out-of-memory killer would) and
  // waits until it is gone; its children are left as they are. False when no window of it shows.
  bool kill_program();

 private:
  std::string name_;
  TempDir dir_;
  FakeTools tools_;
  VirtualDisplay x_;
  FakeProvider provider_;
  std::filesystem::path out_;
  std::unique_ptr<WebDriverSession> session_;
  std::vector<platform::EnvOverride> env_;
  std::vector<platform::EnvOverride> program_env_;
  int shots_ = 0;
  int runs_ = 0;
};

// Skips the test where the journeys cannot run.
#define REQUIRE_JOURNEY(j) \
  if (auto no = (j).cannot_run()) GTEST_SKIP() << *no

// Polls cond until it holds or the time-out passes.
bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout);

// Steps many journeys take.
// A tool call in the tag form models write it in.
std::string markup(std::string_view name, const std::vector<std::pair<std::string, std::string>>& params);
// The page's text, for assertion messages.
std::string page_text(WebDriverSession& ui);
// Opens the project's workspace from the project list.
void open_project(Journey& j, const std::string& name);
// Types text into the chat's composer and sends it.
void send(WebDriverSession& ui, const std::string& text);

// The error text of a failed result, for assertion messages.
template <class T>
std::string why(const Result<T>& r) {
  return r ? std::string() : app_error_display(r.error());
}

}  // namespace zorv::testing
