// The request tester against loopback servers: what reaches the server, what comes back, and where a
// redirect may and may not take the request and its headers.
#include "backend/request.h"

#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "support/fake_provider.h"
#include "support/fake_proxy.h"
#include "support/fake_tools.h"

namespace zorv::backend {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

Result<HttpReply> send(TestRequest r, const RequestLimits& limits = {}) {
  return http_request(r, nullptr, limits);
}

FakeReply redirect(int status, const std::string& location) {
  FakeReply r = FakeReply::text(status, "moved");
  r.headers = {{"Location", location}};
  return r;
}

TEST(HttpRequest, MethodIsTrimmedUpperCasedAndMustBeAToken) {
  struct Case {
    std::string method;
    std::string sent;  // "" when refused
  };
  const Case cases[] = {{" get ", "GET"}, {"post", "POST"}, {"\tPatch\n", "PATCH"}, {"purge", "PURGE"},
                        {"", ""},         {"   ", ""},      {"GE T", ""},          {"GET\r\nX-A: 1", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    FakeProvider fake;
    fake.push(FakeReply::text(200, "ok"));
    auto r = send({c.method, fake.base_url() + "/m", {}, std::nullopt});
    if (c.sent.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text, "Invalid method: " + c.method);
      EXPECT_TRUE(fake.requests().empty());
    } else {
      ASSERT_TRUE(r) << r.error().text;
      // The fake answers every method; an unknown one still reaches it as sent.
      if (c.sent != "PURGE") {
        ASSERT_EQ(fake.requests().size(), 1u);
        EXPECT_EQ(fake.requests()[0].method, c.sent);
      }
    }
  }
}

TEST(HttpRequest, HeadersAsGivenBlankNamesSkippedRepeatsKept) {
  FakeProvider fake;
  fake.push(FakeReply::text(200, "ok"));
  auto r = send({"GET",
                 "  " + fake.base_url() + "/h  ",
                 {{" X-One ", " spaced "}, {"   ", "dropped"}, {"X-Rep", "a"}, {"X-Rep", "b"}, {"", "also dropped"}},
                 std::nullopt});
  ASSERT_TRUE(r) << r.error().text;
  const auto req = fake.requests().at(0);
  EXPECT_EQ(req.header("x-one"), "spaced");  // the server trims the value; the name is sent trimmed
  std::vector<std::string> reps;
  for (const auto& [k, v] : req.headers) {
    if (k == "X-Rep") reps.push_back(v);
    EXPECT_NE(v, "dropped");
    EXPECT_NE(v, "also dropped");
  }
  EXPECT_EQ(reps, (std::vector<std::string>{"a", "b"}));
}

TEST(HttpRequest, BadHeadersAreRefusedWithoutNamingThemOrSendingAnything) {
  const std::string secret = "Bearer s3cr3t-token";
  struct Case {
    platform::HttpHeader header;
    std::string error;
  };
  const Case cases[] = {
      {{"X Bad", secret}, "Request failed: invalid header name (header 2)"},
      {{"Authorization:", secret}, "Request failed: invalid header name (header 2)"},
      {{"Authorization", secret + "\r\nX-Injected: 1"}, "Request failed: invalid header value (header 2)"},
      {{"Authorization", secret + "\nX-Injected: 1"}, "Request failed: invalid header value (header 2)"},
      {{"Authorization", secret + std::string(1, '\0')}, "Request failed: invalid header value (header 2)"},
      {{"Na\xC3\xAFve", secret}, "Request failed: invalid header name (header 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    FakeProvider fake;
    fake.push(FakeReply::text(200, "ok"));
    auto r = send({"GET", fake.base_url(), {{"Accept", "*/*"}, c.header}, std::nullopt});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, c.error);
    EXPECT_TRUE(fake.requests().empty());
  }
}

TEST(HttpRequest, StatusContentTypeAndBodyAsTheServerSentThem) {
  struct Case {
    FakeReply reply;
    std::uint16_t status;
    bool ok;
    std::string content_type;
    std::string body;
  };
  FakeReply non_ascii_type = FakeReply::text(200, "x");
  non_ascii_type.content_type = "text/plain; charset=\xC3\xA9";
  FakeReply invalid_utf8 = FakeReply::text(200, "a\xFF" "b\xE2\x82");
  invalid_utf8.content_type = "application/octet-stream";
  Case cases[] = {
      {FakeReply::json(404, {{"error", "nope"}}), 404, false, "application/json", R"({"error":"nope"})"},
      {FakeReply::text(500, "boom"), 500, false, "text/plain", "boom"},
      {FakeReply::text(204, ""), 204, true, "text/plain", ""},
      {non_ascii_type, 200, true, "", "x"},
      {invalid_utf8, 200, true, "application/octet-stream", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.status);
    FakeProvider fake;
    fake.push(c.reply);
    auto r = send({"GET", fake.base_url(), {}, std::nullopt});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->ok, c.ok);
    EXPECT_EQ(r->content_type, c.content_type);
    EXPECT_EQ(r->body, c.body);
    EXPECT_EQ(r->size, c.body.size());
  }
}

TEST(HttpRequest, ReplyMembersInOrder) {
  const Json j = HttpReply{200, true, 12, 2, "text/plain", "hi"};
  EXPECT_EQ(j.dump(), R"({"status":200,"ok":true,"time_ms":12,"size":2,"content_type":"text/plain","body":"hi"})");
}

// The loopback fake reads no GET body; the client's own tests show a GET carrying one.
TEST(HttpRequest, BodyGoesWithEveryMethodButHeadAndWithoutAnInventedType) {
  struct Case {
    std::string method;
    std::optional<std::string> body;
    std::vector<platform::HttpHeader> headers;
    std::string received;
    std::optional<std::string> content_type;
  };
  const Case cases[] = {
      {"POST", R"({"a":1})", {}, R"({"a":1})", std::nullopt},
      {"PUT", "x", {{"Content-Type", "text/plain"}}, "x", "text/plain"},
      {"DELETE", "gone", {}, "gone", std::nullopt},
      {"POST", "", {}, "", std::nullopt},
      {"GET", std::nullopt, {}, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.body.value_or("(none)"));
    FakeProvider fake;
    fake.push(FakeReply::text(200, "ok"));
    auto r = send({c.method, fake.base_url(), c.headers, c.body});
    ASSERT_TRUE(r) << r.error().text;
    const auto req = fake.requests().at(0);
    EXPECT_EQ(req.body, c.received);
    EXPECT_EQ(req.header("content-type"), c.content_type);
  }
}

TEST(HttpRequest, HeadSendsNoBodyAndReadsNone) {
  FakeProvider fake;
  fake.push(FakeReply::text(200, "a body HEAD must not read"));
  auto r = send({"head", fake.base_url(), {}, "ignored"});
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "");
  EXPECT_EQ(r->size, 0u);
  EXPECT_EQ(r->content_type, "text/plain");
  EXPECT_EQ(fake.requests().at(0).method, "HEAD");
  EXPECT_EQ(fake.requests().at(0).body, "");
}

TEST(HttpRequest, BodyIsCutAtTheLimitOnACharacterBoundary) {
  // "é" is two bytes: a limit of 9 would split the fifth one.
  for (const std::size_t limit : {std::size_t{9}, std::size_t{10}, std::size_t{40}}) {
    SCOPED_TRACE(limit);
    FakeProvider fake;
    fake.push(FakeReply::sse({"\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"}));
    RequestLimits limits;
    limits.max_body = limit;
    auto r = send({"GET", fake.base_url(), {}, std::nullopt}, limits);
    ASSERT_TRUE(r) << r.error().text;
    const std::size_t kept = std::min<std::size_t>(limit / 2, 7) * 2;
    EXPECT_EQ(r->body, std::string(std::string_view("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", kept)));
    EXPECT_EQ(r->size, kept);
  }
}

// What a browser sends for a typed URL: a space in the path or query goes as %20; a URL the URL
// standard refuses is an invalid URL, one it reads but of another scheme is refused for its scheme.
TEST(HttpRequest, UrlsAreReadAsBrowsersReadThem) {
  FakeProvider fake;
  fake.push(FakeReply::text(200, "ok"));
  auto r = send({"GET", " " + fake.base_url() + "/a b/./c?q=x y ", {}, std::nullopt});
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(fake.requests().at(0).path, "/a%20b/c?q=x%20y");
  const std::pair<std::string, std::string> refused[] = {
      {"example.com/x", "Request failed: invalid URL: relative URL without a base"},
      {"http://host:70000/", "Request failed: invalid URL: invalid port number"},
      {"http://", "Request failed: invalid URL: empty host"},
      {"ftp://127.0.0.1/a b", "Request failed: only http and https URLs can be requested"},
  };
  for (const auto& [url, error] : refused) EXPECT_EQ(send({"GET", url, {}, std::nullopt}).error().text, error) << url;
  EXPECT_EQ(fake.requests().size(), 1u);
}

TEST(HttpRequest, ConnectionFailuresAndUnsupportedUrls) {
  for (const std::string& url : {"http://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + "/",
                                std::string("ftp://127.0.0.1/file"), std::string("file:///etc/passwd"),
                                std::string("not a url"), std::string("")}) {
    SCOPED_TRACE(url);
    auto r = send({"GET", url, {}, std::nullopt});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text.starts_with("Request failed: ")) << r.error().text;
  }
}

TEST(HttpRequest, RedirectsKeepTheGivenHeadersOnTheirOrigin) {
  FakeProvider origin;
  FakeProvider other;
  origin.push(redirect(302, "/same"));
  origin.push(redirect(307, other.base_url() + "/elsewhere"));
  other.push(FakeReply::text(200, "landed"));
  auto r = send({"PUT", origin.base_url() + "/start", {{"Authorization", "Bearer k"}, {"X-Trace", "1"}}, "payload"});
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->body, "landed");

  const auto first = origin.requests();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1].path, "/same");
  EXPECT_EQ(first[1].method, "PUT");
  EXPECT_EQ(first[1].header("authorization"), "Bearer k");
  const auto second = other.requests();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].path, "/elsewhere");
  EXPECT_EQ(second[0].method, "PUT");  // 307 keeps the method and the body
  EXPECT_EQ(second[0].body, "payload");
  EXPECT_EQ(second[0].header("authorization"), std::nullopt);
  EXPECT_EQ(second[0].header("x-trace"), std::nullopt);
}

TEST(HttpRequest, SeeOtherAndPostRedirectsContinueAsGetWithoutBody) {
  struct Case {
    std::string method;
    int status;
    std::string then;
  };
  const Case cases[] = {{"POST", 303, "GET"}, {"PUT", 303, "GET"}, {"POST", 302, "GET"},
                        {"POST", 301, "GET"}, {"POST", 308, "POST"}, {"PATCH", 302, "PATCH"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + std::to_string(c.status));
    FakeProvider fake;
    fake.push(redirect(c.status, "/next"));
    fake.push(FakeReply::text(200, "ok"));
    auto r = send({c.method, fake.base_url(), {}, "data"});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->body, "ok");
    ASSERT_EQ(fake.requests().size(), 2u);
    const auto next = fake.requests()[1];
    EXPECT_EQ(next.method, c.then);
    EXPECT_EQ(next.body, c.then == "GET" ? "" : "data");
  }
}

TEST(HttpRequest, RedirectLimitAndSchemes) {
  FakeProvider fake;
  RequestLimits limits;
  limits.max_redirects = 2;
  fake.push({redirect(302, "/1"), redirect(302, "/2"), FakeReply::text(200, "two hops")});
  auto two = send({"GET", fake.base_url(), {}, std::nullopt}, limits);
  ASSERT_TRUE(two) << two.error().text;
  EXPECT_EQ(two->body, "two hops");

  fake.push({redirect(302, "/1"), redirect(302, "/2"), redirect(302, "/3")});
  auto three = send({"GET", fake.base_url(), {}, std::nullopt}, limits);
  ASSERT_FALSE(three);
  EXPECT_EQ(three.error().text, "Request failed: more than 2 redirects");

  fake.push(redirect(302, "file:///etc/passwd"));
  auto file = send({"GET", fake.base_url(), {}, std::nullopt});
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().text, "Request failed: redirect to a URL that is not http or https");

  // A 3xx without a Location is an answer like any other.
  fake.push(FakeReply::text(304, ""));
  auto not_modified = send({"GET", fake.base_url(), {}, std::nullopt});
  ASSERT_TRUE(not_modified);
  EXPECT_EQ(not_modified->status, 304);
}

// 127.0.0.2 plays a public server: only the address connected to tells it apart from 127.0.0.1.
TEST(HttpRequest, RedirectFromAPublicOriginIntoALocalAddressIsRefused) {
  FakeProvider public_host("127.0.0.2");
  FakeProvider local_host;
  RequestLimits limits;
  limits.is_local_address = [](std::string_view a) { return a != "127.0.0.2"; };

  public_host.push(redirect(302, local_host.base_url() + "/admin"));
  auto r = send({"POST", public_host.base_url() + "/go", {}, "rm -rf"}, limits);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Request failed: redirect into a loopback, link-local or private address refused");
  EXPECT_TRUE(local_host.requests().empty());

  // Started on a local address, a redirect may stay local; and a public server may be redirected to.
  local_host.push(redirect(302, public_host.base_url() + "/back"));
  public_host.push(redirect(302, local_host.base_url() + "/again"));
  local_host.push(FakeReply::text(200, "local all along"));
  auto ok = send({"GET", local_host.base_url() + "/start", {}, std::nullopt}, limits);
  ASSERT_TRUE(ok) << ok.error().text;
  EXPECT_EQ(ok->body, "local all along");
}

TEST(HttpRequest, TheRealClassifierTreatsLoopbackAsLocal) {
  // Without an injected classifier the same hop is judged on the real address: loopback both ends.
  FakeProvider first;
  FakeProvider second;
  first.push(redirect(302, second.base_url()));
  second.push(FakeReply::text(200, "fine"));
  auto r = send({"GET", first.base_url(), {}, std::nullopt});
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->body, "fine");
}

// Behind a company proxy the first address connected to is the proxy's, which says nothing of where
// the request went: a public site redirecting into the machine is still refused, and the user's own
// server on the machine is reached directly.
TEST(HttpRequest, BehindAProxyTheMachineIsReachedDirectlyAndNotByRedirect) {
  FakeProvider local_host;
  testing::FakeProxyOptions redirecting;
  redirecting.redirect_to = local_host.base_url() + "/admin";
  testing::FakeProxy proxy(redirecting);
  testing::ScopedEnv env;
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
    env.set(name, nullptr);
  env.set("HTTP_PROXY", proxy.url());

  auto r = send({"GET", "http://api.example.test/go", {}, std::nullopt});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Request failed: redirect into a loopback, link-local or private address refused");
  EXPECT_TRUE(local_host.requests().empty());

  local_host.push(FakeReply::text(200, "my own server"));
  auto own = send({"GET", local_host.base_url() + "/health", {}, std::nullopt});
  ASSERT_TRUE(own) << own.error().text;
  EXPECT_EQ(own->body, "my own server");
  EXPECT_EQ(proxy.requests(), std::vector<std::string>{"GET http://api.example.test/go"});
}

TEST(HttpRequest, HeaderPairsArgument) {
  auto ok = parse_header_pairs(Json::parse(R"([["A","1"],["B",""]])"));
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_EQ((*ok)[1].name, "B");
  for (const char* bad : {R"({})", R"([["A"]])", R"([["A","1","2"]])", R"([["A",1]])", R"(["A"])", "null",
                          R"(["Bearer sk-live-1"])", R"([["Authorization", ["Bearer sk-live-1"]]])",
                          R"("Bearer sk-live-1")"}) {
    SCOPED_TRACE(bad);
    auto r = parse_header_pairs(Json::parse(bad));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().find("sk-live"), std::string::npos) << r.error();
  }
}

TEST(HttpRequest, Command) {
  testing::AppFixture app;
  FakeProvider fake;
  fake.push(FakeReply::text(201, "made"));
  Reply r = app.call("http_request", {{"method", " post "},
                                      {"url", fake.base_url() + "/items"},
                                      {"headers", Json::parse(R"([["X-Key","v"]])")},
                                      {"body", "b"}});
  ASSERT_TRUE(r.ok) << r.value.dump();
  EXPECT_EQ(r.value["status"], 201);
  EXPECT_EQ(r.value["body"], "made");
  EXPECT_EQ(fake.requests().at(0).method, "POST");
  EXPECT_EQ(fake.requests().at(0).header("x-key"), "v");

  // Rejections are plain strings; no headers at all is an argument error.
  r = app.call("http_request", {{"method", ""}, {"url", fake.base_url()}, {"headers", Json::array()}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "Invalid method: ");
  r = app.call("http_request", {{"method", "GET"}, {"url", fake.base_url()}});
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.value.is_string());
  r = app.call("http_request", {{"method", "GET"}, {"url", fake.base_url()}, {"headers", "Bearer sk-live-1"}});
  EXPECT_FALSE(r.ok);
  ASSERT_TRUE(r.value.is_string());
  EXPECT_EQ(r.value.get<std::string>().find("sk-live"), std::string::npos) << r.value;
  EXPECT_EQ(fake.requests().size(), 1u);
}

// Closing the app ends a request still waiting on its server.
TEST(HttpRequest, TheAppClosingEndsTheWait) {
  testing::AppFixture app;
  FakeProvider fake;
  FakeReply silent = FakeReply::text(200, "never");
  silent.head_delay = std::chrono::minutes(10);
  fake.push(silent);
  app.ctx().shutdown->store(true);
  Reply r = app.call("http_request", {{"method", "GET"}, {"url", fake.base_url()}, {"headers", Json::array()}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "Request failed: Cancelled");
}

// A cancel and the time limit end a silent server's wait with their own kinds, so callers need not
// read the text.
TEST(HttpRequest, ACancelAndTheTimeLimitKeepTheirKinds) {
  FakeProvider fake;
  FakeReply silent = FakeReply::text(200, "never");
  silent.head_delay = std::chrono::minutes(10);
  fake.push(silent);
  fake.push(silent);
  const TestRequest request{"GET", fake.base_url(), {}, std::nullopt};
  const auto cancel = platform::new_cancel_flag();
  cancel->store(true);
  const auto cancelled = http_request(request, cancel);
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().is_cancelled()) << cancelled.error().text;
  EXPECT_EQ(cancelled.error().text, "Request failed: Cancelled");
  RequestLimits limits;
  limits.timeout = std::chrono::milliseconds(200);
  const auto late = send(request, limits);
  ASSERT_FALSE(late);
  EXPECT_TRUE(late.error().is_timed_out()) << late.error().text;
  EXPECT_TRUE(late.error().text.starts_with("Request failed: ")) << late.error().text;
}

// A server that sends its head and then stops in the middle of the body: the time limit running out
// there fails the request, rather than answering a 200 with no body, which the server never sent. A
// connection the server breaks there is still an answer, with the empty body.
TEST(HttpRequest, ABodyCutShortByTheTimeLimitIsAFailureAndOneCutByTheServerIsEmpty) {
  FakeProvider fake;
  FakeReply stalled = FakeReply::text(200, "");
  stalled.chunks = {"first half "};
  stalled.stall = std::chrono::minutes(10);
  fake.push(stalled);
  FakeReply dropped = FakeReply::text(200, "");
  dropped.chunks = {"first half "};
  dropped.drop = true;
  fake.push(dropped);
  const TestRequest request{"GET", fake.base_url(), {}, std::nullopt};
  RequestLimits limits;
  limits.timeout = std::chrono::milliseconds(500);

  const auto late = send(request, limits);
  ASSERT_FALSE(late) << late->status << " " << late->body;
  EXPECT_TRUE(late.error().is_timed_out()) << late.error().text;
  EXPECT_TRUE(late.error().text.starts_with("Request failed: ")) << late.error().text;

  const auto broken = send(request, limits);
  ASSERT_TRUE(broken) << broken.error().text;
  EXPECT_EQ(broken->status, 200);
  EXPECT_EQ(broken->body, "");
  EXPECT_EQ(broken->size, 0u);
}

}  // namespace
}  // namespace zorv::backend
