#pragma once
// A small WebDriver client for driving the real program through WebKitWebDriver: start a session
// whose "browser" is the program, find elements by CSS or by role and accessible name, click, type,
// press keys, read text, run page script and take screenshots.
//
//   auto s = WebDriverSession::start({.binary = ZORV_UI_TEST_BIN, .env = {...}, .log = dir / "driver.log"});
//   auto button = s->wait_for_named("button", "Import project…");
//   s->click(*button);
//
// Every call waits at most its time-out; nothing is retried behind the caller's back.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "platform/process.h"

namespace zorv::testing {

struct Element {
  std::string id;  // the driver's element reference
};

// What a session call answers. Reading the value of one that failed throws its error, so the test
// fails with the reason (an element not found, a script that timed out) instead of reading garbage.
template <class T>
class Answer : public Result<T> {
 public:
  Answer(T value) : Result<T>(std::move(value)) {}
  Answer(Result<T> r) : Result<T>(std::move(r)) {}
  Answer(std::unexpected<AppError> e) : Result<T>(std::move(e)) {}
  T& operator*() & { return check(), Result<T>::operator*(); }
  const T& operator*() const& { return check(), Result<T>::operator*(); }
  T&& operator*() && { return check(), std::move(Result<T>::operator*()); }
  T* operator->() { return &**this; }
  const T* operator->() const { return &**this; }

 private:
  void check() const {
    if (!this->has_value()) throw std::runtime_error(app_error_display(this->error()));
  }
};

// WebDriver's codes for keys that are not characters.
namespace key {
inline constexpr std::string_view Tab = "\xee\x80\x84";        // U+E004
inline constexpr std::string_view Enter = "\xee\x80\x87";      // U+E007
inline constexpr std::string_view Shift = "\xee\x80\x88";      // U+E008
inline constexpr std::string_view Control = "\xee\x80\x89";    // U+E009
inline constexpr std::string_view Alt = "\xee\x80\x8a";        // U+E00A
inline constexpr std::string_view Escape = "\xee\x80\x8c";     // U+E00C
inline constexpr std::string_view Space = "\xee\x80\x8d";      // U+E00D
inline constexpr std::string_view End = "\xee\x80\x90";        // U+E010
inline constexpr std::string_view Home = "\xee\x80\x91";       // U+E011
inline constexpr std::string_view ArrowLeft = "\xee\x80\x92";  // U+E012
inline constexpr std::string_view ArrowUp = "\xee\x80\x93";    // U+E013
inline constexpr std::string_view ArrowRight = "\xee\x80\x94"; // U+E014
inline constexpr std::string_view ArrowDown = "\xee\x80\x95";  // U+E015
inline constexpr std::string_view Delete = "\xee\x80\x97";     // U+E017
}  // namespace key

struct SessionOptions {
  std::string binary;                          // the program WebKitWebDriver starts
  std::vector<std::string> args;               // its arguments
  std::vector<platform::EnvOverride> env;      // for the driver, which hands it on to the program
  std::filesystem::path log;                   // the driver's and the program's output go here
  std::chrono::seconds start_timeout{60};
};

class WebDriverSession {
 public:
  // Starts WebKitWebDriver on a free loopback port and a session on the program.
  static Result<std::unique_ptr<WebDriverSession>> start(const SessionOptions& options);
  // Ends the session (which closes the program) and stops the driver.
  ~WebDriverSession();
  WebDriverSession(const WebDriverSession&) = delete;
  WebDriverSession& operator=(const WebDriverSession&) = delete;

  // Loads an address in the program's view and waits for it.
  Status navigate(std::string_view url);
  // The view's Back, as the mouse's back button gives it: the page before in the view's history.
  Status back();
  Answer<Element> find(std::string_view css);
  Answer<std::vector<Element>> find_all(std::string_view css);
  // The first visible element of a role ("button", "link", "textbox", "checkbox", "combobox",
  // "heading", "alert", "dialog", "listitem", "status") whose accessible name is name, computed in
  // page script (the engine's computed role is empty for native controls).
  Answer<Element> find_named(std::string_view role, std::string_view name);
  // Waits until find_named finds it.
  Answer<Element> wait_for_named(std::string_view role, std::string_view name,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(60));
  Answer<Element> wait_for(std::string_view css, std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Waits until the page expression (run as `return (EXPR);`) is truthy; its value.
  Answer<Json> wait_until(std::string_view expression, std::chrono::milliseconds timeout = std::chrono::seconds(60));

  Status click(const Element& e);
  // Types into the element (focusing it), as keystrokes.
  Status type(const Element& e, std::string_view text);
  // Presses and releases each key in turn on the focused element (characters or key:: codes).
  Status press(std::initializer_list<std::string_view> keys);
  // Holds the keys down together, then releases them (Control+Enter, Shift+Tab).
  Status chord(std::initializer_list<std::string_view> keys);
  Answer<std::string> text(const Element& e);
  Answer<Json> property(const Element& e, std::string_view name);
  Answer<Element> active();
  // The accessible name of the focused element (page script), "" when nothing is focused.
  Answer<std::string> active_name();
  // Presses Tab (Shift+Tab when backwards) until the focused element has this accessible name.
  Status tab_to(std::string_view name, bool backwards = false, int max_presses = 80);

  // Runs a function body in the page with arguments (elements as Element JSON); its return value.
  Answer<Json> script(std::string_view body, const Json& args = Json::array());
  // Runs a body whose last argument is a callback to call with the result.
  Answer<Json> async_script(std::string_view body, const Json& args = Json::array());
  // Resizes the program's window (outer size; the window manager may hold it to the window's minimum).
  Status set_window_size(int width, int height);
  // A PNG of the page (needs the compositing mode of the web view).
  Answer<std::string> screenshot_png();

  static Json ref(const Element& e);

 private:
  WebDriverSession() = default;
  Answer<Json> call(const std::string& method, const std::string& path, const Json& body = nullptr,
                    std::chrono::seconds timeout = std::chrono::seconds(60));
  Answer<Element> as_element(const Json& value);

  int port_ = 0;
  std::string session_;
  std::optional<platform::DetachedChild> driver_;
};

}  // namespace zorv::testing
