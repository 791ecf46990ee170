// A small window (its smallest, 960 × 640, or 1024 × 700, the chat docked beside the panels) and long
// project names and paths:
// nothing runs out of its box or under another, no panel scrolls sideways, and what Tab reaches is
// in view.
#include <gtest/gtest.h>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "ui/journey.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;

const std::string kLongName = "a_really_long_flutter_project_name_that_keeps_going_and_going_for_testing";
const std::string kLongFile = "lib/src/features/authentication/presentation/widgets/a_very_long_widget_file_name_for_the_sign_in_screen.dart";

std::filesystem::path long_project(Journey& j) {
  const auto p = j.make_project(kLongName);
  write_file(p / "lib" / "login_screen.dart",
             "import 'package:flutter/material.dart';\n\n"
             "class LoginScreen extends StatelessWidget {\n  @override\n  Widget build(BuildContext context) {\n"
             "    return Scaffold(appBar: AppBar(title: Text('Sign in')));\n  }\n}\n");
  write_file(p / kLongFile, "class SignInWidget {}\n");
  return p;
}

// Opens a view by its address and waits for its heading and for what marks it as loaded.
void go(WebDriverSession& ui, const std::string& hash, const std::string& loaded = "true") {
  ASSERT_TRUE(ui.script("location.hash = arguments[0];", Json::array({hash})));
  auto shown = ui.wait_until(fmt::format("location.hash === '{}' && document.getElementById('view-title') !== null && ({})", hash, loaded), 30s);
  ASSERT_TRUE(shown) << hash << ": " << why(shown);
}

// Elements whose content is wider than their box (sideways scrolling or text cut off), by selector.
std::string overflowing(WebDriverSession& ui, const std::string& selectors) {
  auto r = ui.script(R"js(
    return [...document.querySelectorAll(arguments[0])].filter((e) => e.getClientRects().length > 0 && e.scrollWidth > e.clientWidth + 1)
      .map((e) => `${e.tagName.toLowerCase()}.${e.className} ${e.scrollWidth} > ${e.clientWidth}`).join('; ');
  )js", Json::array({selectors}));
  return r ? r->get<std::string>() : why(r);
}

// Gives the window the inner size asked for.
void resize(WebDriverSession& ui, int width, int height) {
  ASSERT_TRUE(ui.set_window_size(width, height));
  auto sized = ui.wait_until(fmt::format("innerWidth === {} && innerHeight === {}", width, height), 10s);
  ASSERT_TRUE(sized) << why(sized) << *ui.script("return [innerWidth, innerHeight];");
}

// The focused element: its id (or text), whether it is seen where it is rather than under something
// else, whether it is inside `within` (a selector), and what covers it. The scroll that brings it into view may land a moment after the key: it is asked
// again for up to 5 s until it is seen.
Answer<Json> focused_and_seen(WebDriverSession& ui, const std::string& within) {
  Answer<Json> where = Json();
  for (auto until = std::chrono::steady_clock::now() + 5s;;) {
    where = ui.script(R"js(
      const el = document.activeElement;
      const r = el.getBoundingClientRect();
      const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return [el.id || el.textContent.trim(), at === el || el.contains(at), el.closest(arguments[0]) !== null, at?.className ?? ''];
    )js", Json::array({within}));
    if (!where || (*where)[1] == true || std::chrono::steady_clock::now() > until) return where;
    std::this_thread::sleep_for(50ms);
  }
}

TEST(SmallWindowJourneys, LongNamesAndPathsWrapAndPanelsBesideTheDockFitTheirWidth) {
  Journey j("small-window");
  REQUIRE_JOURNEY(j);
  const auto project = long_project(j);
  j.configure_provider();
  const std::string id = j.invoke("import_project", {{"path", project.string()}})["id"];
  j.start();
  auto& ui = j.ui();
  resize(ui, 960, 640);

  // The project list: the long name wraps in its column instead of running under "Last opened".
  go(ui, "#/projects", "document.querySelector('.project-when') !== null");
  auto apart = ui.script(R"js(
    const name = document.querySelector('.project-name').getBoundingClientRect();
    const when = document.querySelector('.project-when').getBoundingClientRect();
    return name.right <= when.left;
  )js");
  EXPECT_EQ(*apart, true);
  EXPECT_EQ(overflowing(ui, "main, .project-main, .topbar"), "");
  EXPECT_TRUE(*ui.script("const b = document.getElementById('sign-in').getBoundingClientRect(); return b.right <= innerWidth && b.height < 40;"))
      << "the account button is squeezed out of the top bar";
  j.screenshot("projects");
  // Its Remove dialog wraps the long name and path inside its box.
  auto remove = ui.find("button[aria-label^='Remove']");
  ASSERT_TRUE(remove) << why(remove);
  ASSERT_TRUE(ui.click(*remove));
  ASSERT_TRUE(ui.wait_until("document.querySelector('.dialog') !== null", 10s));
  EXPECT_EQ(overflowing(ui, ".dialog, .dialog *"), "");
  j.screenshot("remove-dialog");
  ASSERT_TRUE(ui.press({key::Escape}));
  ASSERT_TRUE(ui.wait_until("document.querySelector('.dialog') === null", 10s));

  // The chat: its heading stays on one line beside the long name, which is cut short with the whole
  // name in its tooltip; the project's path in the empty chat wraps.
  go(ui, "#/project/" + id + "/chat", "document.querySelector('.messages .empty') !== null");
  auto heading = ui.script(R"js(
    const r = document.createRange();
    r.selectNodeContents(document.getElementById('view-title'));
    return r.getClientRects().length;
  )js");
  EXPECT_EQ(*heading, 1) << "the heading broke over lines";
  EXPECT_EQ(*ui.script("return document.querySelector('.head-project')?.title;"), kLongName);
  EXPECT_EQ(overflowing(ui, "main, .messages .empty"), "");
  j.screenshot("chat");

  // Panels beside the dock: their columns stack when the panel is narrow, nothing scrolls sideways,
  // and the drawings and the editor keep most of the width.
  struct Case {
    std::string panel, loaded, wide;
  };
  const std::vector<Case> cases = {
      {"git", "document.body.innerText.includes('is not a git repository')", ""},
      {"knowledge", "document.getElementById('memory-query') !== null", ""},
      {"backend", "document.getElementById('req-url') !== null", ""},
      {"map", "document.querySelector('.drawing') !== null", ".drawing"},
      {"screens", "document.querySelector('.drawing') !== null", ".drawing"},
      {"files/" + kLongFile, "document.querySelector('.cm-editor') !== null", ".editor"},
      {"doctor", "document.querySelector('.checks') !== null", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.panel);
    go(ui, "#/project/" + id + "/" + c.panel, c.loaded);
    ASSERT_TRUE(ui.wait_until("document.querySelector('#dock .messages .empty') !== null"));
    EXPECT_EQ(overflowing(ui, "main, .card p, #dock .messages .empty"), "");
    if (!c.wide.empty()) {
      auto share = ui.script("return document.querySelector(arguments[0]).getBoundingClientRect().width / document.querySelector('.view').clientWidth;",
                             Json::array({c.wide}));
      EXPECT_GT(share->get<double>(), 0.8);
    }
    j.screenshot(c.panel.substr(0, c.panel.find('/')));
  }
  j.expect_accessible("doctor beside the dock");

  // Text half as large again (the page's own size, as a larger font setting gives): the top bar and
  // the dock still end inside the window, so the account and Send stay reachable.
  resize(ui, 1024, 700);
  go(ui, "#/project/" + id + "/git", "document.body.innerText.includes('is not a git repository')");
  ASSERT_TRUE(ui.script("document.documentElement.style.fontSize = '22.5px';"));
  auto outside = ui.script(R"js(
    return [...document.querySelectorAll('.topbar :is(select, button), #dock :is(select, button, textarea, input), #dock')]
      .filter((e) => e.getClientRects().length > 0 && e.getBoundingClientRect().right > innerWidth + 1)
      .map((e) => `${e.id || e.textContent.trim() || e.tagName} ends at ${Math.round(e.getBoundingClientRect().right)}`).join('; ');
  )js");
  EXPECT_EQ(*outside, "") << "past the window's edge (" << *ui.script("return innerWidth;") << ")";
  j.screenshot("larger-text");
  // The panels' forms, narrowed by the larger text and the dock, fit their width too.
  for (const auto& [panel, loaded] : std::vector<std::pair<std::string, std::string>>{
           {"devices", "document.getElementById('avd-name') !== null"},
           {"vault", "document.getElementById('vault-pass') !== null"}}) {
    SCOPED_TRACE(panel);
    go(ui, "#/project/" + id + "/" + panel, loaded);
    EXPECT_EQ(overflowing(ui, "main"), "");
    j.screenshot("larger-text-" + panel);
  }
}

TEST(SmallWindowJourneys, SettingsFieldsReachedByTabStayClearOfTheSaveBar) {
  Journey j("small-window-settings");
  REQUIRE_JOURNEY(j);
  j.configure_provider();
  j.start();
  auto& ui = j.ui();
  resize(ui, 1024, 700);
  go(ui, "#/settings", "document.getElementById('base-dir') !== null");
  ASSERT_TRUE(ui.script("document.getElementById('view-title').focus();"));
  // Every control Tab reaches in the form is seen, not hidden under the bar that keeps Save in view.
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(ui.press({key::Tab}));
    auto where = focused_and_seen(ui, ".settings form");
    ASSERT_TRUE(where) << why(where);
    if ((*where)[2] != true) break;  // out of the form
    EXPECT_EQ((*where)[1], true) << (*where)[0] << " is under " << (*where)[3];
  }
  j.screenshot("settings");
}

// Text half as large again in the smallest window: a dialog taller than the window keeps every control
// reachable, by Tab and by eye, instead of running past the window's bottom (the backdrop never scrolls).
TEST(SmallWindowJourneys, ADialogTallerThanTheWindowKeepsItsButtonsInReach) {
  Journey j("small-window-dialog");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("weather_app");
  j.configure_provider();
  const std::string id = j.invoke("import_project", {{"path", project.string()}})["id"];
  j.start();
  auto& ui = j.ui();
  resize(ui, 960, 640);
  go(ui, "#/project/" + id + "/blueprint", "document.getElementById('blueprint-text') !== null");
  ASSERT_TRUE(ui.script("document.documentElement.style.fontSize = '22.5px';"));
  auto generate = ui.wait_for_named("button", "Generate…", 30s);
  ASSERT_TRUE(generate) << why(generate);
  ASSERT_TRUE(ui.click(*generate));
  auto guided = ui.wait_for("input[value='guided']", 10s);
  ASSERT_TRUE(guided) << why(guided);
  ASSERT_TRUE(ui.click(*guided));
  ASSERT_TRUE(ui.wait_until("document.getElementById('gen-features') !== null", 10s));

  auto box = ui.script("const r = document.querySelector('.dialog').getBoundingClientRect(); return r.top >= 0 && r.bottom <= innerHeight;");
  EXPECT_EQ(*box, true) << "the dialog runs out of the window: " << *ui.script("const r = document.querySelector('.dialog').getBoundingClientRect(); return [r.top, r.bottom, innerHeight];");
  // Tab walks the dialog's controls; each one it reaches is seen where it is, not outside the window.
  std::vector<std::string> reached;
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(ui.press({key::Tab}));
    auto where = focused_and_seen(ui, ".dialog");
    ASSERT_TRUE(where) << why(where);
    const std::string name = (*where)[0].get<std::string>();
    EXPECT_EQ((*where)[1], true) << name << " is out of sight";
    reached.push_back(name);
    if (name == "Generate") break;
  }
  EXPECT_EQ(reached.back(), "Generate");
  j.screenshot("guided-larger-text");
}

// Text twice as large in a short window: the conversation keeps a few lines in view in the chat panel and
// in the dock instead of being squeezed to nothing by the composer, and Send is still reached by Tab.
TEST(SmallWindowJourneys, LargeTextInAShortWindowLeavesTheConversationInViewAndSendInReach) {
  Journey j("small-window-large-text-chat");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("weather_app");
  j.configure_provider();
  const std::string id = j.invoke("import_project", {{"path", project.string()}})["id"];
  j.start();
  auto& ui = j.ui();
  resize(ui, 1024, 640);
  struct Case {
    std::string panel, scope;
  };
  for (const Case& c : std::vector<Case>{{"chat", "main"}, {"git", "#dock"}}) {
    SCOPED_TRACE(c.panel);
    go(ui, "#/project/" + id + "/" + c.panel, fmt::format("document.querySelector('{} .messages .empty') !== null", c.scope));
    ASSERT_TRUE(ui.script("document.documentElement.style.fontSize = '30px';"));
    auto lines = ui.script(R"js(
      const m = document.querySelector(arguments[0] + ' .messages');
      return m.getBoundingClientRect().height / parseFloat(getComputedStyle(m).lineHeight);
    )js", Json::array({c.scope}));
    EXPECT_GE(lines->get<double>(), 3) << "the conversation is squeezed out of sight";
    auto prompt = ui.find(c.scope + " #prompt");
    ASSERT_TRUE(prompt) << why(prompt);
    ASSERT_TRUE(ui.script("arguments[0].focus();", Json::array({WebDriverSession::ref(*prompt)})));
    ASSERT_TRUE(ui.tab_to("Send"));
    auto seen = ui.wait_until(R"js((() => {
      const el = document.activeElement;
      const r = el.getBoundingClientRect();
      return [r.top + 2, r.bottom - 2].every((y) => { const at = document.elementFromPoint(r.left + r.width / 2, y); return at === el || el.contains(at); });
    })())js", 10s);
    EXPECT_TRUE(seen) << "Send is cut off: " << *ui.script("const r = document.activeElement.getBoundingClientRect(); return [r.top, r.bottom, innerHeight];");
    j.screenshot(c.panel);
    ASSERT_TRUE(ui.script("document.documentElement.style.fontSize = '';"));
  }
}

// The chat widened to its widest on a large screen, then the program on a small one: the panel beside
// it keeps room and the rail its labels; resizing starts from the width shown, and the kept width
// comes back with a wide window.
TEST(SmallWindowJourneys, AWideDockKeptFromALargeScreenLeavesThePanelRoomInASmallWindow) {
  Journey j("small-window-wide-dock");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("weather_app");
  j.configure_provider();
  const std::string id = j.invoke("import_project", {{"path", project.string()}})["id"];
  j.invoke("set_setting", {{"key", "ui.place"}, {"value", Json{{"projectId", id}, {"panel", "git"}, {"dockWidth", 900}, {"dockOpen", true}}.dump()}});
  j.start();
  auto& ui = j.ui();
  resize(ui, 1024, 640);
  go(ui, "#/project/" + id + "/git", "document.body.innerText.includes('is not a git repository')");
  ASSERT_TRUE(ui.wait_until("document.querySelector('#dock .messages .empty') !== null", 30s));
  auto panel = ui.script("return document.querySelector('main').getBoundingClientRect().width;");
  EXPECT_GE(panel->get<double>(), 300) << "the panel is squeezed out by the chat";
  EXPECT_EQ(overflowing(ui, ".rail, main"), "");
  j.screenshot("small");
  // A key on the handle narrows the chat from what it shows, not from the wider kept width.
  const double shown = ui.script("return document.getElementById('dock').getBoundingClientRect().width;")->get<double>();
  ASSERT_TRUE(ui.script("document.querySelector('.dock-handle').focus();"));
  ASSERT_TRUE(ui.press({key::ArrowRight}));
  auto narrowed = ui.wait_until(fmt::format("Math.abs(document.getElementById('dock').getBoundingClientRect().width - ({} - 16)) < 1", shown), 10s);
  EXPECT_TRUE(narrowed) << why(narrowed) << *ui.script("return document.getElementById('dock').getBoundingClientRect().width;");
  // The window wide again: the chat is as wide as it was made.
  ASSERT_TRUE(ui.script("document.querySelector('.dock-handle').focus();"));
  ASSERT_TRUE(ui.press({key::Home}));
  resize(ui, 1440, 900);
  auto wide = ui.wait_until("Math.abs(document.getElementById('dock').getBoundingClientRect().width - 900) < 1", 10s);
  EXPECT_TRUE(wide) << why(wide) << *ui.script("return document.getElementById('dock').getBoundingClientRect().width;");
}

}  // namespace
}  // namespace zorv::testing
