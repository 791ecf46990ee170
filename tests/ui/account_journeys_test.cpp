// Sign-in from the top bar through the loopback stand-in for Google, the test playing the browser:
// an answer after the user stopped waiting is dropped; a sign-in shows the profile from the token's
// claims and why the profile could not be saved (no database configured).
#include <gtest/gtest.h>

#include <httplib.h>

#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "support/fake_google.h"
#include "support/fake_tools.h"
#include "support/virtual_display.h"
#include "ui/journey.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;

std::string b64url(std::string_view s) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned bits = 0;
  int n = 0;
  for (unsigned char c : s) {
    bits = (bits << 8) | c;
    n += 8;
    while (n >= 6) out += kAlphabet[(bits >> (n -= 6)) & 63];
  }
  if (n > 0) out += kAlphabet[(bits << (6 - n)) & 63];
  return out;
}

// Follows the consent page's redirect to the program's loopback listener, as a browser would (the
// redirect address has no path: a browser asks for "/" and the query).
void play_browser(const std::string& url) {
  const auto origin_end = [](const std::string& u) { return u.find_first_of("/?", u.find("//") + 2); };
  const auto at = origin_end(url);
  httplib::Client google(url.substr(0, at));
  auto consent = google.Get(url.substr(at));
  ASSERT_TRUE(consent) << url;
  ASSERT_EQ(consent->status, 302) << consent->body;
  const std::string back = consent->get_header_value("Location");
  const auto back_at = origin_end(back);
  std::string target = back.substr(back_at);
  if (target.empty() || target[0] != '/') target = "/" + target;
  httplib::Client listener(back.substr(0, back_at));
  auto page = listener.Get(target);
  ASSERT_TRUE(page) << back;
  EXPECT_EQ(page->status, 200) << page->body;
}

// The consent pages opened so far (the journey's xdg-open stand-in writes one a line).
std::vector<std::string> opened(const Journey& j) {
  std::vector<std::string> out;
  const auto file = j.home().parent_path() / "opened.txt";
  if (!std::filesystem::exists(file)) return out;
  std::istringstream lines(read_file(file));
  for (std::string l; std::getline(lines, l);)
    if (!l.empty()) out.push_back(l);
  return out;
}

// The program's sign-in pointed at the fake provider, with no MongoDB to save the profile to.
void point_sign_in_at(ScopedEnv& env, const FakeGoogle& google) {
  env.set("ZORV_GOOGLE_AUTH_URL", google.base_url());
  env.set("ZORV_GOOGLE_TOKEN_URL", google.base_url());
  env.set("GOOGLE_CLIENT_ID", "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com");
  env.set("MONGODB_URI", nullptr);
}

TEST(AccountJourneys, SignInShowsTheProfileAndWhyItWasNotSaved) {
  FakeGoogle google;
  google.id_token = b64url(R"({"alg":"RS256"})") + "." +
                    b64url(R"({"sub":"1098765","email":"ada@example.com","name":"Ada Lovelace","picture":"https://example.com/a.png"})") +
                    ".c2ln";
  ScopedEnv env;
  point_sign_in_at(env, google);
  env.set("GOOGLE_CLIENT_SECRET", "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1");
  Journey j("account");
  REQUIRE_JOURNEY(j);
  j.configure_provider();
  j.start();
  auto& ui = j.ui();

  // The user stops waiting, by keyboard: Dismiss takes the focus of the button it replaces, and gives
  // it back. The browser finishes anyway; its answer is dropped and leaves the user's focus alone.
  ASSERT_TRUE(ui.wait_for_named("button", "Sign in with Google"));
  ASSERT_TRUE(ui.tab_to("Sign in with Google"));
  ASSERT_TRUE(ui.press({key::Enter}));
  ASSERT_TRUE(ui.wait_for_named("status", "Waiting for the browser…"));
  EXPECT_TRUE(ui.wait_until("document.activeElement?.innerText === 'Dismiss'", 5s)) << *ui.active_name();
  ASSERT_TRUE(eventually([&] { return opened(j).size() == 1; }, 30s));
  j.screenshot("waiting");
  std::this_thread::sleep_for(500ms);  // a press of its own, not the second of a double press on Sign in
  ASSERT_TRUE(ui.script("document.getElementById('sign-in-dismiss').focus();"));
  ASSERT_TRUE(ui.press({key::Enter}));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.innerText === 'Sign in with Google'", 5s)) << *ui.active_name();
  ASSERT_TRUE(ui.script("document.getElementById('project-switcher').focus();"));
  play_browser(opened(j)[0]);
  ASSERT_TRUE(eventually([&] { return google.requests().size() >= 2; }, 30s));  // the code was exchanged
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(ui.find("#account-button"));
  EXPECT_EQ(*ui.script("return document.activeElement?.id;"), "project-switcher");

  ASSERT_TRUE(ui.click(*ui.find_named("button", "Sign in with Google")));
  ASSERT_TRUE(eventually([&] { return opened(j).size() == 2; }, 30s));
  play_browser(opened(j)[1]);
  auto account = ui.wait_for("#account-button", 30s);
  ASSERT_TRUE(account) << why(account) << *ui.script("return document.body.innerText;");
  EXPECT_EQ(*ui.script("return document.querySelector('#account-button .sr-only').textContent;"), "Account: Ada Lovelace");
  EXPECT_EQ(*ui.script("return document.querySelector('#account-button .avatar').textContent;"), "AL");
  ASSERT_TRUE(ui.click(*account));
  auto card = ui.wait_for("#account-card");
  ASSERT_TRUE(card);
  const std::string shown = *ui.text(*card);
  for (const char* part : {"Ada Lovelace", "ada@example.com", "1098765", "The profile was not saved: MONGODB_URI not set"})
    EXPECT_NE(shown.find(part), std::string::npos) << part << " in\n" << shown;
  // The token itself is never in the page, and no outside picture is asked for.
  EXPECT_EQ(*ui.script("return document.documentElement.outerHTML.includes(arguments[0]);", Json::array({google.id_token})), false);
  EXPECT_EQ(*ui.script("return document.querySelectorAll('img[src^=http]').length;"), 0);
  // The failure is said once, and a retry by keyboard keeps the focus on its button: the card still
  // answers Esc.
  EXPECT_EQ(*ui.script("return [...document.querySelectorAll('#account-card [role=alert]')].filter((a) => a.innerText.includes('MONGODB_URI not set')).length;"), 1);
  j.screenshot("signed-in");
  j.expect_accessible("account");
  ASSERT_TRUE(ui.script("document.querySelector('#account-card .action button').focus(); return true;"));
  ASSERT_TRUE(ui.press({key::Enter}));
  EXPECT_EQ(*ui.active_name(), "Save the profile again");
  ASSERT_TRUE(ui.press({key::Escape}));
  ASSERT_TRUE(ui.wait_until("!document.getElementById('account-card') && document.activeElement?.id === 'account-button'"));
  ASSERT_TRUE(ui.click(*ui.find("#account-button")));
  ASSERT_TRUE(ui.wait_for("#account-card"));

  ASSERT_TRUE(ui.click(*ui.find_named("button", "Sign out")));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.innerText === 'Sign in with Google'"));
  EXPECT_FALSE(ui.find("#account-button"));

  // Signed out and closed, the token is in no file: not the database, the settings, the web view's
  // storage and caches, nor the program's output.
  j.stop();
  const std::string signature = google.id_token.substr(google.id_token.rfind('.') - 12);
  for (const auto& root : {j.home().parent_path(), j.out_dir()})
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      if (e.is_regular_file()) {
        EXPECT_EQ(read_file(e.path()).find(signature), std::string::npos) << e.path();
      }
    }
}

// A long e-mail address (and a name written as one word) wraps inside the profile card: the failure
// and Sign out stay on the screen, where the pointer can reach them.
TEST(AccountJourneys, ALongAddressWrapsInsideTheProfileCard) {
  FakeGoogle google;
  const std::string email = "firstname.middlename.lastname.department@subsidiary.example-company.co.uk";
  google.id_token = b64url(R"({"alg":"RS256"})") + "." +
                    b64url(R"({"sub":"2207","email":")" + email + R"(","name":"Wolfeschlegelsteinhausenbergerdorffvoralternwarengewissenhaft"})") +
                    ".c2ln";
  ScopedEnv env;
  point_sign_in_at(env, google);
  Journey j("account-long-address");
  REQUIRE_JOURNEY(j);
  j.start();
  auto& ui = j.ui();

  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Sign in with Google")));
  ASSERT_TRUE(eventually([&] { return opened(j).size() == 1; }, 30s));
  play_browser(opened(j)[0]);
  auto account = ui.wait_for("#account-button", 30s);
  ASSERT_TRUE(account) << why(account);
  ASSERT_TRUE(ui.click(*account));
  ASSERT_TRUE(ui.wait_until("document.querySelector('#account-card [role=alert]')?.innerText.includes('MONGODB_URI not set')"));
  j.screenshot("card");
  EXPECT_NE(ui.text(*ui.find("#account-card"))->find(email), std::string::npos);
  // Every part of the card inside the card, and the card inside the window.
  const auto outside = ui.script(R"(
    const card = document.getElementById('account-card').getBoundingClientRect();
    const out = [];
    if (card.left < 0 || card.right > document.documentElement.clientWidth) out.push('card');
    for (const e of document.querySelectorAll('#account-card *')) {
      const r = e.getBoundingClientRect();
      if (r.width && (r.left < card.left - 0.5 || r.right > card.right + 0.5)) out.push(e.className || e.tagName);
    }
    return out.join(', ');)");
  EXPECT_EQ(*outside, "");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Sign out")));
  ASSERT_TRUE(ui.wait_for_named("button", "Sign in with Google"));
}

// A double-click on "Sign in with Google" is one sign-in: its second click lands on Dismiss, which
// takes the button's place, and must not give up the wait the first click started.
// Dismiss takes Sign in's place and its focus: a second press meant for Sign in must not stop the
// sign-in the first one started. Both go through the X server, as a user's do.
void a_second_press_keeps_waiting(const char* name, bool by_keys) {
  FakeGoogle google;
  google.id_token = b64url(R"({"alg":"RS256"})") + "." + b64url(R"({"sub":"77","name":"Grace Hopper"})") + ".c2ln";
  ScopedEnv env;
  point_sign_in_at(env, google);
  Journey j(name);
  REQUIRE_JOURNEY(j);
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.wait_for_named("button", "Sign in with Google"));

  std::istringstream ids(run_on_display(j.display(), {"xdotool", "search", "--onlyvisible", "--name", "."}));
  std::string window;
  std::getline(ids, window);
  ASSERT_FALSE(window.empty());
  if (by_keys) {
    ASSERT_TRUE(ui.script("document.getElementById('sign-in').focus(); return true;"));
    run_on_display(j.display(), {"xdotool", "windowfocus", "--sync", window});
    run_on_display(j.display(), {"xdotool", "key", "--window", window, "--delay", "120", "Return", "Return"});
  } else {
    // The real pointer: where the page sees it, corrected for the window's frame.
    ASSERT_TRUE(ui.script("window.addEventListener('mousemove', (e) => (window.pointerAt = [e.clientX, e.clientY])); return true;"));
    const Json spot = *ui.script("const r = document.getElementById('sign-in').getBoundingClientRect(); return [Math.round(r.right - 12), Math.round((r.top + r.bottom) / 2)];");
    const auto move = [&](int x, int y) {
      run_on_display(j.display(), {"xdotool", "mousemove", "--window", window, "--sync", std::to_string(x), std::to_string(y)});
    };
    int x = spot[0].get<int>(), y = spot[1].get<int>();
    move(x - 1, y - 1);
    move(x, y);
    ASSERT_TRUE(ui.wait_until("Array.isArray(window.pointerAt)", 10s));
    const Json seen = *ui.script("return window.pointerAt;");
    x += x - seen[0].get<int>();
    y += y - seen[1].get<int>();
    move(x, y);
    run_on_display(j.display(), {"xdotool", "click", "--repeat", "2", "--delay", "120", "1"});
  }

  ASSERT_TRUE(eventually([&] { return opened(j).size() == 1; }, 30s));
  std::this_thread::sleep_for(500ms);
  j.screenshot("after-second-press");
  EXPECT_TRUE(ui.find("#sign-in-dismiss")) << *ui.script("return document.querySelector('.account').innerText;");
  play_browser(opened(j)[0]);
  auto account = ui.wait_for("#account-button", 30s);
  EXPECT_TRUE(account) << why(account) << *ui.script("return document.querySelector('.account').innerText;");
  EXPECT_EQ(opened(j).size(), 1u);
}

TEST(AccountJourneys, ADoubleClickOnSignInKeepsWaitingForTheBrowser) {
  a_second_press_keeps_waiting("account-double-click", false);
}

TEST(AccountJourneys, EnterPressedTwiceOnSignInKeepsWaitingForTheBrowser) {
  a_second_press_keeps_waiting("account-enter-twice", true);
}

}  // namespace
}  // namespace zorv::testing
