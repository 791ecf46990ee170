/*
 * Drives the program under test through a WebKitWebDriver child process, speaking the WebDriver
 * HTTP protocol on loopback. start spawns the driver, polls /status until it is ready, then opens
 * a session whose id every later command puts in its path. The destructor deletes that session and
 * then kills the driver's process group. Every command goes through call, which turns the HTTP
 * answer into the reply's "value" or an error. The finders, waits and key helpers build on call,
 * some by running fixed page scripts through script, and the waits poll every 50 ms against a
 * steady-clock deadline.
 */
#include "support/webdriver.h"

#include <httplib.h>

#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "support/fake_provider.h"

namespace zorv::testing {

namespace {

using namespace std::chrono_literals;

// The JSON key that marks an element reference: ref builds one with it, and as_element rejects any
// object that lacks it.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

// What the driver says of a script the page dropped as it unloaded.
bool leaving_page(const AppError& e) {
  // Matched against the text that call builds, which carries the driver's error name and message.
  // wait_until retries only on these, so any other failure ends a wait at once.
  return e.text.find("no such frame") != std::string::npos || e.text.find("unload") != std::string::npos;
}

// Elements of a role, then the accessible name as the accessibility tree would give it: aria-label,
// aria-labelledby, a <label>, alt, the text. Hidden elements never match.
constexpr const char* kFindNamed = R"js(
const [role, name] = arguments;
const selectors = {
  button: 'button, [role=button], input[type=button], input[type=submit]',
  link: 'a[href], [role=link]',
  textbox: 'textarea, input:not([type]), input[type=text], input[type=url], input[type=password], input[type=search], [role=textbox]',
  checkbox: 'input[type=checkbox], [role=checkbox], [role=switch]',
  combobox: 'select, [role=combobox]',
  heading: 'h1, h2, h3, h4, h5, h6, [role=heading]',
  alert: '[role=alert]',
  status: '[role=status], output',
  dialog: '[role=dialog], dialog',
  listitem: 'li, [role=listitem]',
  option: 'option, [role=option]',
  article: 'article',
};
const norm = (s) => (s || '').replace(/\s+/g, ' ').trim();
function accessibleName(el) {
  const label = el.getAttribute('aria-label');
  if (label) return norm(label);
  const by = el.getAttribute('aria-labelledby');
  if (by) return norm(by.split(/\s+/).map((id) => document.getElementById(id)?.textContent || '').join(' '));
  if (el.labels && el.labels.length > 0) return norm(Array.from(el.labels).map((l) => l.textContent).join(' '));
  if (el.getAttribute('alt')) return norm(el.getAttribute('alt'));
  return norm(el.innerText || el.textContent);
}
const visible = (el) => !!(el.offsetWidth || el.offsetHeight || el.getClientRects().length);
const css = selectors[role] || `[role=${role}]`;
for (const el of document.querySelectorAll(css)) if (visible(el) && accessibleName(el) === name) return el;
return null;
)js";

// Uses the same name rules as accessibleName in kFindNamed, without the alt step, applied to
// document.activeElement. When nothing is focused, or focus is on body, it gives "", and tab_to
// records that as the name.
constexpr const char* kActiveName = R"js(
const el = document.activeElement;
if (!el || el === document.body) return '';
const norm = (s) => (s || '').replace(/\s+/g, ' ').trim();
const label = el.getAttribute('aria-label');
if (label) return norm(label);
const by = el.getAttribute('aria-labelledby');
if (by) return norm(by.split(/\s+/).map((id) => document.getElementById(id)?.textContent || '').join(' '));
if (el.labels && el.labels.length > 0) return norm(Array.from(el.labels).map((l) => l.textContent).join(' '));
return norm(el.innerText || el.textContent);
)js";

// Builds one actions body for a single keyboard source. When together, each key goes down in order
// and then all come up in reverse, so {Shift, Tab} sends Shift down, Tab down, Tab up, Shift up.
// Otherwise each key goes down and up before the next one.
Json key_actions(std::initializer_list<std::string_view> keys, bool together) {
  Json actions = Json::array();
  if (together) {
    for (auto k : keys) actions.push_back({{"type", "keyDown"}, {"value", std::string(k)}});
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
      actions.push_back({{"type", "keyUp"}, {"value", std::string(*it)}});
  } else {
    for (auto k : keys) {
      actions.push_back({{"type", "keyDown"}, {"value", std::string(k)}});
      actions.push_back({{"type", "keyUp"}, {"value", std::string(k)}});
    }
  }
  return Json{{"actions", Json::array({{{"type", "key"}, {"id", "keyboard"}, {"actions", actions}}})}};
}

}  // namespace

// Lets an Element be passed among a script's arguments.
Json WebDriverSession::ref(const Element& e) { return Json{{kElementKey, e.id}}; }

Result<std::unique_ptr<WebDriverSession>> WebDriverSession::start(const SessionOptions& options) {
  // The constructor is private, so sessions come only from here. port_ is set before the first
  // call, because call connects to port_.
  std::unique_ptr<WebDriverSession> s(new WebDriverSession());
  s->port_ = closed_loopback_port();
  platform::ProcessSpec spec;
  spec.argv = {"WebKitWebDriver", fmt::format("--port={}", s->port_), "--host=127.0.0.1"};
  spec.env = options.env;
  // Opened only to hand its descriptor to the driver, and the parent's handle is closed once spawn
  // returns. If it cannot be opened, nothing is spawned.
  std::FILE* log = std::fopen(options.log.c_str(), "w");
  if (!log) return fail(fmt::format("cannot write {}", options.log.string()));
  auto driver = platform::spawn_detached(spec, fileno(log));
  std::fclose(log);
  if (!driver) return std::unexpected(driver.error());
  s->driver_.emplace(std::move(*driver));

  // Each /status probe waits at most 2 s, and a failed probe only means the driver is not
  // listening yet. A driver that has exited fails at once and names the log. Past the deadline,
  // start gives up.
  const auto deadline = std::chrono::steady_clock::now() + options.start_timeout;
  for (;;) {
    auto status = s->call("GET", "/status", nullptr, 2s);
    if (status && status->value("ready", false)) break;
    if (!s->driver_->running()) return fail("WebKitWebDriver ended before it was ready (see " + options.log.string() + ")");
    if (std::chrono::steady_clock::now() > deadline) return fail("WebKitWebDriver did not get ready");
    std::this_thread::sleep_for(50ms);
  }
  Json browser{{"binary", options.binary}, {"args", options.args}};
  // A page script may take long on a busy machine: it gets nearly the 120 s its call waits (the default is 30 s).
  Json caps{{"capabilities",
             {{"alwaysMatch",
               {{"browserName", "Zorv"}, {"webkitgtk:browserOptions", browser}, {"timeouts", {{"script", 110000}}}}}}}};
  // Creating the session starts the program, so this call gets the whole start timeout rather than
  // call's 60 s default.
  auto created = s->call("POST", "/session", caps, options.start_timeout);
  if (!created) return std::unexpected(created.error());
  s->session_ = created->value("sessionId", std::string());
  // An empty session_ also tells the destructor that there is no session to delete.
  if (s->session_.empty()) return fail("no session id in " + created->dump());
  return s;
}

WebDriverSession::~WebDriverSession() {
  // The session is deleted first, and only then is the driver's whole group killed, with 2 s
  // allowed. The DELETE's result is dropped because a destructor cannot report it.
  if (!session_.empty()) (void)call("DELETE", "/session/" + session_, nullptr, 20s);
  if (driver_) driver_->kill_group(2s);
}

Answer<Json> WebDriverSession::call(const std::string& method, const std::string& path, const Json& body,
                                    std::chrono::seconds timeout) {
  // A fresh client is made for each command. Connecting is capped at 5 s, and the timeout argument
  // bounds only reading and writing.
  httplib::Client http("127.0.0.1", port_);
  http.set_connection_timeout(5s);
  http.set_read_timeout(timeout);
  http.set_write_timeout(timeout);
  // Any method other than GET or DELETE is sent as a POST. A null body goes out as "{}".
  httplib::Result r = method == "GET"      ? http.Get(path)
                      : method == "DELETE" ? http.Delete(path)
                                           : http.Post(path, body.is_null() ? "{}" : body.dump(), "application/json");
  if (!r) return fail(fmt::format("{} {}: {}", method, path, httplib::to_string(r.error())));
  Json reply = Json::parse(r->body, nullptr, false);
  if (reply.is_discarded()) return fail(fmt::format("{} {}: answer is not JSON: {}", method, path, r->body.substr(0, 300)));
  // A reply without "value" yields null, and text and active_name turn that into "".
  Json value = reply.contains("value") ? reply["value"] : Json(nullptr);
  if (r->status != 200) {
    // For a non-200 status this gives a text such as "no such element: …". It falls back to the
    // raw body when the value is not an object.
    const std::string what = value.is_object() ? value.value("error", "") + ": " + value.value("message", "") : r->body;
    return fail(fmt::format("{} {}: {}", method, path, what));
  }
  return value;
}

Answer<Element> WebDriverSession::as_element(const Json& value) {
  // A null from a script that matched nothing ends up here and becomes "no such element".
  if (!value.is_object() || !value.contains(kElementKey)) return fail("no such element");
  return Element{value[kElementKey].get<std::string>()};
}

Status WebDriverSession::navigate(std::string_view url) {
  auto v = call("POST", "/session/" + session_ + "/url", {{"url", std::string(url)}});
  if (!v) return std::unexpected(v.error());
  return {};
}

Status WebDriverSession::back() {
  auto v = call("POST", "/session/" + session_ + "/back", Json::object());
  if (!v) return std::unexpected(v.error());
  return {};
}

Answer<Element> WebDriverSession::find(std::string_view css) {
  auto v = call("POST", "/session/" + session_ + "/element", {{"using", "css selector"}, {"value", std::string(css)}});
  if (!v) return std::unexpected(v.error());
  return as_element(*v);
}

Answer<std::vector<Element>> WebDriverSession::find_all(std::string_view css) {
  auto v = call("POST", "/session/" + session_ + "/elements", {{"using", "css selector"}, {"value", std::string(css)}});
  if (!v) return std::unexpected(v.error());
  std::vector<Element> out;
  // Entries that are not element references are skipped. No matches gives an empty vector, not an
  // error.
  for (const auto& e : *v)
    if (auto el = as_element(e)) out.push_back(*el);
  return out;
}

Answer<Element> WebDriverSession::find_named(std::string_view role, std::string_view name) {
  // Role and name travel as script arguments, so quotes in a name need no escaping.
  auto v = script(kFindNamed, Json::array({std::string(role), std::string(name)}));
  if (!v) return std::unexpected(v.error());
  auto el = as_element(*v);
  // Replaces the generic miss with the role and name, for example: no button named "Save".
  if (!el) return fail(fmt::format("no {} named \"{}\"", role, name));
  return el;
}

Answer<Element> WebDriverSession::wait_for_named(std::string_view role, std::string_view name,
                                                 std::chrono::milliseconds timeout) {
  // The deadline is checked after each try, so even a zero timeout gets one attempt. The last
  // try's result is returned whether it found the element or not.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto el = find_named(role, name);
    if (el || std::chrono::steady_clock::now() > deadline) return el;
    std::this_thread::sleep_for(50ms);
  }
}

Answer<Element> WebDriverSession::wait_for(std::string_view css, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto el = find(css);
    if (el || std::chrono::steady_clock::now() > deadline) return el;
    std::this_thread::sleep_for(50ms);
  }
}

Answer<Json> WebDriverSession::wait_until(std::string_view expression, std::chrono::milliseconds timeout) {
  // The parentheses make the whole expression the return value: "a, b" becomes return (a, b);.
  const std::string body = fmt::format("return ({});", expression);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto v = script(body);
    // A script sent while the page unloads (a reload, a new route) fails; the next page answers.
    if (!v && leaving_page(v.error()) && std::chrono::steady_clock::now() <= deadline) {
      std::this_thread::sleep_for(50ms);
      continue;
    }
    // Any other failure, or an unload error past the deadline, is returned as it is.
    if (!v) return v;
    // null, false, 0 and "" mean "not yet". Anything else counts as done, including [] or {}, so
    // an expression giving 0 keeps polling while one giving [] ends the wait.
    const bool truthy = !(v->is_null() || (v->is_boolean() && !v->get<bool>()) || (v->is_number() && v->get<double>() == 0) ||
                          (v->is_string() && v->get<std::string>().empty()));
    if (truthy) return v;
    if (std::chrono::steady_clock::now() > deadline) return fail(fmt::format("timed out waiting for {}", expression));
    std::this_thread::sleep_for(50ms);
  }
}

Status WebDriverSession::click(const Element& e) {
  auto v = call("POST", "/session/" + session_ + "/element/" + e.id + "/click");
  if (!v) return std::unexpected(v.error());
  return {};
}

Status WebDriverSession::type(const Element& e, std::string_view text) {
  auto v = call("POST", "/session/" + session_ + "/element/" + e.id + "/value", {{"text", std::string(text)}});
  if (!v) return std::unexpected(v.error());
  return {};
}

Status WebDriverSession::press(std::initializer_list<std::string_view> keys) {
  auto v = call("POST", "/session/" + session_ + "/actions", key_actions(keys, false));
  if (!v) return std::unexpected(v.error());
  return {};
}

Status WebDriverSession::chord(std::initializer_list<std::string_view> keys) {
  auto v = call("POST", "/session/" + session_ + "/actions", key_actions(keys, true));
  if (!v) return std::unexpected(v.error());
  return {};
}

Answer<std::string> WebDriverSession::text(const Element& e) {
  auto v = call("GET", "/session/" + session_ + "/element/" + e.id + "/text");
  if (!v) return std::unexpected(v.error());
  return v->is_string() ? v->get<std::string>() : std::string();
}

Answer<Json> WebDriverSession::property(const Element& e, std::string_view name) {
  return call("GET", "/session/" + session_ + "/element/" + e.id + "/property/" + std::string(name));
}

Answer<Element> WebDriverSession::active() {
  auto v = call("GET", "/session/" + session_ + "/element/active");
  if (!v) return std::unexpected(v.error());
  return as_element(*v);
}

Answer<std::string> WebDriverSession::active_name() {
  auto v = script(kActiveName);
  if (!v) return std::unexpected(v.error());
  return v->is_string() ? v->get<std::string>() : std::string();
}

// The name is checked before each press, so an element that already has focus returns without any
// key press. The loop makes at most max_presses checks and presses, and the error lists every name
// seen, in order.
Status WebDriverSession::tab_to(std::string_view name, bool backwards, int max_presses) {
  std::vector<std::string> seen;
  for (int i = 0; i < max_presses; ++i) {
    auto now = active_name();
    if (!now) return std::unexpected(now.error());
    if (*now == name) return {};
    seen.push_back(*now);
    auto pressed = backwards ? chord({key::Shift, key::Tab}) : press({key::Tab});
    if (!pressed) return pressed;
  }
  std::string trail;
  for (const auto& s : seen) trail += "\n  " + s;
  return fail(fmt::format("Tab never reached \"{}\"; focus went through:{}", name, trail));
}

Answer<Json> WebDriverSession::script(std::string_view body, const Json& args) {
  return call("POST", "/session/" + session_ + "/execute/sync", {{"script", std::string(body)}, {"args", args}});
}

Answer<Json> WebDriverSession::async_script(std::string_view body, const Json& args) {
  // The HTTP wait is 120 s, above the 110 s script timeout set in start, so the driver's own
  // script timeout answers first.
  return call("POST", "/session/" + session_ + "/execute/async", {{"script", std::string(body)}, {"args", args}}, 120s);
}

Status WebDriverSession::set_window_size(int width, int height) {
  auto v = call("POST", "/session/" + session_ + "/window/rect", {{"width", width}, {"height", height}});
  if (!v) return std::unexpected(v.error());
  return {};
}

Answer<std::string> WebDriverSession::screenshot_png() {
  auto v = call("GET", "/session/" + session_ + "/screenshot", nullptr, 30s);
  if (!v) return std::unexpected(v.error());
  if (!v->is_string()) return fail("screenshot: no image");
  std::string out;
  const std::string& b64 = v->get_ref<const std::string&>();
  // Hand-rolled base64 decoding: each alphabet character adds 6 bits, and once 8 are pending their
  // top byte is emitted. Other characters, including "=", are skipped. For "TWE=": after T, bits
  // is -2; W takes it to 4 and emits 77 ('M'); E takes it to 2 and emits 97 ('a'); the result is
  // "Ma".
  int val = 0, bits = -8;
  for (unsigned char c : b64) {
    int d;
    if (c >= 'A' && c <= 'Z') d = c - 'A';
    else if (c >= 'a' && c <= 'z') d = c - 'a' + 26;
    else if (c >= '0' && c <= '9') d = c - '0' + 52;
    else if (c == '+') d = 62;
    else if (c == '/') d = 63;
    else continue;
    val = (val << 6) | d;
    bits += 6;
    if (bits >= 0) {
      out.push_back(static_cast<char>((val >> bits) & 0xff));
      bits -= 8;
    }
  }
  return out;
}

}  // namespace zorv::testing
