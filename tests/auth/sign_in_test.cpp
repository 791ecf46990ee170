// Google sign-in against loopback fakes of Google's endpoints, with a test opener playing the browser.
#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <latch>
#include <set>
#include <thread>

#include "auth/oauth.h"
#include "auth/sign_in.h"
#include "support/app_fixture.h"
#include "support/fake_google.h"
#include "support/fake_provider.h"
#include "support/fake_tools.h"

namespace zorv::auth {
namespace {

using namespace std::chrono_literals;
using testing::FakeGoogle;

struct Url {
  std::string host;
  int port = 0;
  std::string target;  // path and query
};

Url split_url(const std::string& url) {
  const auto host_start = url.find("://") + 3;
  const auto path_start = url.find_first_of("/?", host_start);
  const std::string authority = url.substr(host_start, path_start - host_start);
  const auto colon = authority.rfind(':');
  // As a browser does: "http://h:p?q" asks for "/?q".
  std::string target = path_start == std::string::npos ? "/" : url.substr(path_start);
  if (target.front() == '?') target.insert(0, "/");
  return {authority.substr(0, colon), std::stoi(authority.substr(colon + 1)), target};
}

httplib::Result get(const std::string& url, const httplib::Headers& headers = {}) {
  const Url u = split_url(url);
  httplib::Client client(u.host, u.port);
  return client.Get(u.target.c_str(), headers);
}

// Plays the browser: asks the consent page, then follows its redirect to the listener, as given or
// rewritten by `edit`.
struct Browser {
  std::function<std::string(std::string)> edit = [](std::string s) { return s; };
  std::vector<std::string> before;  // targets requested on the listener first
  std::string authorization_url;
  std::vector<int> statuses;

  void operator()(const std::string& url) {
    authorization_url = url;
    auto consent = get(url);
    if (!consent || consent->status != 302) return;
    const std::string location = consent->get_header_value("Location");
    const Url listener = split_url(location);
    for (const auto& target : before) {
      auto r = get("http://" + listener.host + ":" + std::to_string(listener.port) + target);
      statuses.push_back(r ? r->status : -1);
    }
    auto r = get(edit(location));
    statuses.push_back(r ? r->status : -1);
  }
};

SignInOptions options_for(const FakeGoogle& fake, std::shared_ptr<Browser> browser) {
  SignInOptions o;
  o.config.client_id = "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";
  o.config.client_secret = "GOCSPX-fakefakefakefakefakefakefake";
  o.config.authorization_endpoint = fake.base_url() + std::string(kAuthorizationPath);
  o.config.token_endpoint = fake.base_url() + std::string(kTokenPath);
  o.open_browser = [browser](const std::string& url) { (*browser)(url); };
  o.redirect_wait = 10s;
  return o;
}

TEST(GoogleSignIn, HandsBackTheIdTokenAndSendsTheExactRequests) {
  FakeGoogle fake;
  auto browser = std::make_shared<Browser>();
  const auto options = options_for(fake, browser);
  auto token = google_sign_in(options);
  ASSERT_TRUE(token) << token.error().text;
  EXPECT_EQ(*token, fake.id_token);
  EXPECT_EQ(browser->statuses, std::vector<int>{200});

  // The authorization URL: parameters in order, the redirect URI encoded, the client id not.
  const Url auth = split_url(browser->authorization_url);
  const std::string& url = browser->authorization_url;
  const auto state_at = url.find("&state=") + 7;
  const auto state = url.substr(state_at, url.find('&', state_at) - state_at);
  const auto challenge_at = url.find("&code_challenge=") + 16;
  const auto challenge = url.substr(challenge_at, url.find('&', challenge_at) - challenge_at);
  const auto redirect_at = url.find("redirect_uri=") + 13;
  const auto redirect = url.substr(redirect_at, url.find('&', redirect_at) - redirect_at);
  EXPECT_EQ(auth.target, "/o/oauth2/v2/auth?client_id=" + options.config.client_id + "&redirect_uri=" + redirect +
                             "&response_type=code&scope=openid%20email%20profile&access_type=online"
                             "&prompt=select_account&state=" +
                             state + "&code_challenge=" + challenge + "&code_challenge_method=S256");
  EXPECT_TRUE(redirect.starts_with("http%3A%2F%2F127.0.0.1%3A")) << redirect;
  EXPECT_EQ(state.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"),
            std::string::npos);
  EXPECT_EQ(challenge.size(), 43u);

  // The token form: fields in order, the code decoded, the verifier matching the challenge.
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].target, "/token");
  EXPECT_EQ(requests[1].content_type, "application/x-www-form-urlencoded");
  const std::string& form = requests[1].body;
  const auto verifier = form.substr(form.find("&code_verifier=") + 15);
  EXPECT_EQ(verifier.size(), 64u);
  EXPECT_EQ(pkce_challenge(verifier), challenge);
  EXPECT_EQ(form, "code=4%2F0AfakeCode-xyz&client_id=" + options.config.client_id +
                      "&client_secret=GOCSPX-fakefakefakefakefakefakefake&redirect_uri=" + redirect +
                      "&grant_type=authorization_code&code_verifier=" + verifier);
}

TEST(GoogleSignIn, RedirectsWithoutAValidCodeAreRefused) {
  struct Case {
    std::string name;
    std::function<std::string(std::string)> edit;
  };
  auto replace_state = [](std::string location) {
    const auto at = location.find("state=") + 6;
    return location.substr(0, at) + "forged";
  };
  auto declined = [](std::string location) {
    const auto state_at = location.find("state=");
    return location.substr(0, location.find('?')) + "?error=access_denied&" + location.substr(state_at);
  };
  auto no_state = [](std::string location) { return location.substr(0, location.find("&scope")); };
  const std::vector<Case> cases = {{"wrong state", replace_state}, {"declined", declined}, {"no state", no_state}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeGoogle fake;
    auto browser = std::make_shared<Browser>();
    browser->edit = c.edit;
    auto token = google_sign_in(options_for(fake, browser));
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error().text, "No authorization code received from Google");
    EXPECT_EQ(browser->statuses, std::vector<int>{200});  // the page is shown anyway
    EXPECT_EQ(fake.requests().size(), 1u);                // no token request
  }
}

TEST(GoogleSignIn, StrayRequestsGet404AndTheWaitGoesOn) {
  FakeGoogle fake;
  auto browser = std::make_shared<Browser>();
  browser->before = {"/favicon.ico", "/", "/callback?code=x"};
  auto token = google_sign_in(options_for(fake, browser));
  ASSERT_TRUE(token) << token.error().text;
  EXPECT_EQ(browser->statuses, (std::vector<int>{404, 404, 404, 200}));
}

TEST(GoogleSignIn, AnOversizedRequestHeadIsRefusedAndNotCounted) {
  auto listener = RedirectListener::start();
  ASSERT_TRUE(listener);
  const std::string base = "http://127.0.0.1:" + std::to_string((*listener)->port());
  auto big = get(base + "/?code=a&state=s", {{"X-Filler-1", std::string(3000, 'x')},
                                               {"X-Filler-2", std::string(3000, 'x')},
                                               {"X-Filler-3", std::string(3000, 'x')}});
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 431);
  auto huge_line = get(base + "/?code=a&state=s", {{"X-Filler", std::string(9000, 'x')}});
  ASSERT_TRUE(huge_line);
  EXPECT_GE(huge_line->status, 400);
  auto fine = get(base + "/?code=c&state=s");
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->status, 200);
  EXPECT_EQ(fine->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(fine->body, kSignedInPage);
  EXPECT_EQ(kSignedInPage.size(), 198u);
  EXPECT_EQ(wait_for_oauth_redirect(std::move(*listener), "s", 30s, nullptr), "c");
}

TEST(GoogleSignIn, NoRedirectTimesOutAndFreesThePort) {
  FakeGoogle fake;
  int port = 0;
  auto o = options_for(fake, std::make_shared<Browser>());
  o.open_browser = [&port](const std::string& url) {
    const auto at = url.find("127.0.0.1%3A") + 12;
    port = std::stoi(url.substr(at));
  };
  o.redirect_wait = 200ms;
  auto token = google_sign_in(o);
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().text, "Google sign-in timed out");
  EXPECT_TRUE(token.error().is_timed_out());
  httplib::Server probe;
  EXPECT_TRUE(probe.bind_to_port("127.0.0.1", port));
}

TEST(GoogleSignIn, ClosingTheAppEndsTheWait) {
  FakeGoogle fake;
  auto o = options_for(fake, std::make_shared<Browser>());
  o.open_browser = [](const std::string&) {};
  o.stop = platform::new_cancel_flag();
  auto running = std::async(std::launch::async, [&o] { return google_sign_in(o); });
  std::this_thread::sleep_for(50ms);
  o.stop->store(true);
  ASSERT_EQ(running.wait_for(30s), std::future_status::ready);
  const auto token = running.get();
  EXPECT_EQ(token.error().text, "Google sign-in cancelled");
  EXPECT_TRUE(token.error().is_cancelled());
}

TEST(GoogleSignIn, TwoSignInsAtOnceUseTwoPorts) {
  FakeGoogle fake;
  std::mutex m;
  std::set<std::string> redirects;
  // Both listeners are open before either redirect arrives: one finishing first would free its port
  // for the other.
  std::latch both_open(2);
  auto run = [&] {
    auto browser = std::make_shared<Browser>();
    auto o = options_for(fake, browser);
    o.open_browser = [&, browser](const std::string& url) {
      {
        std::lock_guard l(m);
        const auto at = url.find("redirect_uri=");
        redirects.insert(url.substr(at, url.find('&', at) - at));
      }
      both_open.arrive_and_wait();
      (*browser)(url);
    };
    return google_sign_in(o);
  };
  auto a = std::async(std::launch::async, run);
  auto b = std::async(std::launch::async, run);
  EXPECT_TRUE(a.get());
  EXPECT_TRUE(b.get());
  EXPECT_EQ(redirects.size(), 2u);
}

TEST(GoogleSignIn, TokenRepliesBecomeTheTokenOrTheirRejection) {
  struct Case {
    std::string name;
    FakeGoogle::TokenReply reply;
    std::string expected;  // the token, or the start of the rejection
    bool ok;
  };
  const std::vector<Case> cases = {
      {"id token", {200, "application/json", R"({"id_token":"tok.en","access_token":"ya29.x"})"}, "tok.en", true},
      {"error object keeps no token",
       {400, "application/json", R"({"error":"invalid_grant","access_token":"ya29.secret","refresh_token":"1//r"})"},
       R"(no id_token in Google response: {"error":"invalid_grant"})",
       false},
      {"html", {500, "text/html", "<html>oops</html>"}, "token parse: ", false},
      {"null id token", {200, "application/json", R"({"id_token":null})"},
       "no id_token in Google response: {}", false},
      {"number id token", {200, "application/json", R"({"id_token":7})"},
       "no id_token in Google response: {}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeGoogle fake;
    fake.script_token_reply(c.reply);
    auto token = google_sign_in(options_for(fake, std::make_shared<Browser>()));
    ASSERT_EQ(token.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*token, c.expected);
    } else {
      EXPECT_TRUE(token.error().text.starts_with(c.expected)) << token.error().text;
      EXPECT_EQ(token.error().text.find("ya29"), std::string::npos);
    }
  }
}

TEST(GoogleSignIn, AnUnreachableTokenEndpointIsATokenExchangeFailure) {
  FakeGoogle fake;
  auto o = options_for(fake, std::make_shared<Browser>());
  o.config.token_endpoint = "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + "/token";
  auto token = google_sign_in(o);
  ASSERT_FALSE(token);
  EXPECT_TRUE(token.error().text.starts_with("token exchange: ")) << token.error().text;
}

TEST(GoogleOAuth, CodesDecodeAsTheRedirectSentThem) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"4%2F0Abc", "4/0Abc"}, {"a%zzb", "a%zzb"}, {"a+b", "a+b"},       {"%41%4a", "AJ"},
      {"x%C3", "x%C3"},       {"%C3%A9", "é"},    {"trailing%4", "trailing%4"}, {"%", "%"},
  };
  for (const auto& [given, expected] : cases) {
    SCOPED_TRACE(given);
    EXPECT_EQ(percent_decode_code(given), expected);
  }
}

TEST(GoogleOAuth, TheRedirectQueryIsReadByExactNames) {
  struct Case {
    std::string target;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"/?code=abc&state=S", "abc"},
      {"/?state=S&code=abc", "abc"},
      {"/?xcode=evil&state=S", ""},
      {"/?code=abc&state=T", ""},
      {"/?code=abc", ""},
      {"/?code=abc&state=SS", ""},
      {"/?code=first&code=second&state=S", "first"},
      {"/?code=&state=S", ""},
      {"/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(code_from_redirect(c.target, "S"), c.code);
  }
}

TEST(GoogleOAuth, ConfigurationPrefersSetVariablesAndRefusesUnsafeEndpoints) {
  Deployment d;
  d.google_client_id = "default-id";
  d.google_client_secret = "default-secret";
  d.google_auth_url = "https://accounts.google.com/";
  d.google_token_url = "https://oauth2.googleapis.com";

  auto c = resolve_google_config(d, {std::string("   "), std::string(" s ")});
  ASSERT_TRUE(c);
  EXPECT_EQ(c->client_id, "default-id");
  EXPECT_EQ(c->client_secret, " s ");
  EXPECT_EQ(c->authorization_endpoint, "https://accounts.google.com/o/oauth2/v2/auth");
  EXPECT_EQ(c->token_endpoint, "https://oauth2.googleapis.com/token");
  EXPECT_EQ(resolve_google_config(d, {std::string(" id "), std::nullopt})->client_id, " id ");

  struct Case {
    std::string name;
    std::function<void(Deployment&)> change;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no client id", [](Deployment& x) { x.google_client_id = ""; },
       "Google sign-in is not configured (GOOGLE_CLIENT_ID)"},
      {"plain http", [](Deployment& x) { x.google_auth_url = "http://accounts.example.com"; },
       "Google sign-in is not configured (ZORV_GOOGLE_AUTH_URL)"},
      {"no token url", [](Deployment& x) { x.google_token_url = ""; },
       "Google sign-in is not configured (ZORV_GOOGLE_TOKEN_URL)"},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    Deployment changed = d;
    cs.change(changed);
    auto r = resolve_google_config(changed, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, cs.error);
  }
  Deployment loopback = d;
  loopback.google_auth_url = "http://127.0.0.1:9";
  EXPECT_TRUE(resolve_google_config(loopback, {}));
}

TEST(GoogleSignInCommand, RejectsWithAPlainTextWhenNotConfigured) {
  testing::ScopedEnv id("GOOGLE_CLIENT_ID", std::nullopt);
  testing::AppFixture app;
  const Reply r = app.call("google_sign_in");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, Json("Google sign-in is not configured (GOOGLE_CLIENT_ID)"));
}

}  // namespace
}  // namespace zorv::auth
