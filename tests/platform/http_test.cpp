#include "platform/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <thread>

#include "support/fake_provider.h"
#include "support/fake_proxy.h"
#include "support/fake_registry.h"
#include "support/fake_tools.h"
#include "support/temp_dir.h"

namespace zorv::platform {
namespace {

using namespace std::chrono_literals;
using testing::FakeProvider;
using testing::FakeReply;

TEST(Http, ReasonPhrasesAndOrigins) {
  EXPECT_EQ(status_text(401), "401 Unauthorized");
  EXPECT_EQ(status_text(502), "502 Bad Gateway");
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
  EXPECT_EQ(url_origin("HTTPS://API.Example.com/v1?q"), "https://api.example.com:443");
  EXPECT_EQ(url_origin("http://h:8080"), "http://h:8080");
  EXPECT_EQ(url_origin("ftp://h/x"), std::nullopt);
  EXPECT_EQ(url_origin("not a url"), std::nullopt);
}

// The window takes the user's locale for the whole process: in Turkish, C's tolower leaves 'I' as it
// is; in a Latin-1 locale, isalnum takes the bytes of a UTF-8 'é' for letters. The locale is compiled
// into a temporary folder, as none but C is installed on a build machine.
class CompiledLocale {
 public:
  CompiledLocale(const std::string& language, const std::string& charmap) {
    const std::string name = language + "." + charmap;
    const auto cmd = "localedef -i " + language + " -f " + charmap + " '" + (dir_ / name).string() + "' >/dev/null 2>&1";
    // localedef warns with status 1 and still writes the locale.
    if (std::system(cmd.c_str()) == -1) return;
    ::setenv("LOCPATH", dir_.path().c_str(), 1);
    ok_ = std::setlocale(LC_ALL, name.c_str()) != nullptr;
  }
  ~CompiledLocale() {
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
  }
  bool ok() const { return ok_; }

 private:
  testing::TempDir dir_;
  bool ok_ = false;
};

TEST(Http, OriginsHeaderNamesAndFormBodiesIgnoreTheUsersLocale) {
  {
    CompiledLocale latin1("de_DE", "ISO-8859-1");
    if (!latin1.ok()) GTEST_SKIP() << "localedef could not make de_DE.ISO-8859-1";
    HttpRequest form{"POST", "http://127.0.0.1:9/token", {}, "", std::nullopt};
    set_form_body(form, {{"name", "José Ñ"}});
    EXPECT_EQ(form.body, "name=Jos%C3%A9+%C3%91");
  }
  CompiledLocale turkish("tr_TR", "UTF-8");
  if (!turkish.ok()) GTEST_SKIP() << "localedef could not make tr_TR.UTF-8";
  EXPECT_EQ(url_origin("HTTPS://API.DEEPSEEK.COM/v1"), "https://api.deepseek.com:443");
  EXPECT_EQ(url_origin("https://API.DEEPSEEK.COM/v1"), url_origin("https://api.deepseek.com"));
  const std::vector<HttpHeader> headers = {{"LOCATION", "/next"}, {"X-Request-ID", "r1"}};
  EXPECT_EQ(find_header(headers, "location"), "/next");
  EXPECT_EQ(find_header(headers, "x-request-id"), "r1");
}

TEST(Http, SendsBodiesAndReadsReplies) {
  FakeProvider fake;
  HttpClient client;
  fake.push(FakeReply::json(201, {{"ok", true}}));
  HttpRequest json_req{"POST", fake.base_url() + "/a?b=1", {{"x-k", "v"}}, "", std::nullopt};
  set_json_body(json_req, Json{{"z", 1}, {"a", "é"}});
  auto r = client.send(json_req);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->body, R"({"ok":true})");
  EXPECT_EQ(find_header(r->headers, "Content-Type"), "application/json");

  fake.push(FakeReply::text(200, "fine"));
  HttpRequest form_req{"POST", fake.base_url() + "/token", {}, "", std::nullopt};
  set_form_body(form_req, {{"code", "a b&c"}, {"x", "é"}});
  ASSERT_TRUE(client.send(form_req));

  const auto reqs = fake.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].path, "/a?b=1");
  EXPECT_EQ(reqs[0].body, "{\"z\":1,\"a\":\"\xC3\xA9\"}");
  EXPECT_EQ(reqs[0].header("x-k"), "v");
  EXPECT_EQ(reqs[0].header("expect"), std::nullopt);
  EXPECT_EQ(reqs[1].body, "code=a+b%26c&x=%C3%A9");
  EXPECT_EQ(reqs[1].header("content-type"), "application/x-www-form-urlencoded");
}

// The raw request one call makes, read by a bare socket server that answers 204: the loopback fake's
// server library drops empty header values and never reads the body of a GET.
std::string raw_request(const std::function<void(const std::string& base_url)>& call) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(::listen(listener, 1), 0);
  EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  std::string raw;
  std::thread server([&] {
    const int conn = ::accept(listener, nullptr, nullptr);
    char buf[4096];
    for (;;) {
      const auto head_end = raw.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        std::size_t body = 0;
        if (const auto at = raw.find("Content-Length: "); at != std::string::npos && at < head_end)
          body = std::stoul(raw.substr(at + 16));
        if (raw.size() >= head_end + 4 + body) break;
      }
      const ssize_t n = ::read(conn, buf, sizeof buf);
      if (n <= 0) break;
      raw.append(buf, static_cast<std::size_t>(n));
    }
    const std::string_view reply = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
    (void)!::write(conn, reply.data(), reply.size());
    ::close(conn);
  });
  call("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
  server.join();
  ::close(listener);
  return raw;
}

// A key header must reach the server even when the key is empty (a keyless local server).
TEST(Http, SendsHeadersWithEmptyValues) {
  HttpClient client;
  const std::string head = raw_request([&](const std::string& base) {
    auto r = client.send({"GET", base + "/v1/messages", {{"x-api-key", ""}, {"authorization", "Bearer "}}, "", std::nullopt});
    EXPECT_TRUE(r) << r.error().text;
  });
  EXPECT_NE(head.find("\r\nx-api-key:\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nauthorization: Bearer"), std::string::npos) << head;
}

TEST(Http, BodiesGoWithEveryMethodButHeadAndCarryOnlyTheGivenType) {
  struct Case {
    std::string method;
    std::string body;
    std::vector<HttpHeader> headers;
    std::string start;  // the request as it begins on the wire
    std::string end;
  };
  const Case cases[] = {
      {"GET", "q=1", {}, "GET / HTTP/1.1\r\n", "\r\n\r\nq=1"},
      {"POST", "raw", {}, "POST / HTTP/1.1\r\n", "\r\n\r\nraw"},
      {"PATCH", "{}", {{"Content-Type", "application/json"}}, "PATCH / HTTP/1.1\r\n", "\r\n\r\n{}"},
      {"HEAD", "dropped", {}, "HEAD / HTTP/1.1\r\n", "\r\n\r\n"},
      {"GET", "", {}, "GET / HTTP/1.1\r\n", "\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.body);
    HttpClient client;
    const std::string raw = raw_request([&](const std::string& base) {
      auto r = client.send({c.method, base + "/", c.headers, c.body, std::nullopt});
      EXPECT_TRUE(r) << r.error().text;
    });
    EXPECT_TRUE(raw.starts_with(c.start)) << raw;
    EXPECT_TRUE(raw.ends_with(c.end)) << raw;
    const bool typed = raw.find("Content-Type:") != std::string::npos;
    EXPECT_EQ(typed, !c.headers.empty()) << raw;
    EXPECT_EQ(raw.find("x-www-form-urlencoded"), std::string::npos) << raw;
  }
}

TEST(Http, TimeOutOnlyWhenAsked) {
  FakeProvider fake;
  HttpClient client;
  auto slow = FakeReply::text(200, "late");
  slow.head_delay = 400ms;
  fake.push(slow);
  fake.push(slow);
  HttpRequest req{"GET", fake.base_url(), {}, "", 100ms};
  auto timed = client.send(req);
  ASSERT_FALSE(timed);
  EXPECT_EQ(timed.error().kind, HttpError::Kind::TimedOut);
  req.timeout.reset();
  auto waited = client.send(req);
  ASSERT_TRUE(waited) << waited.error().text;
  EXPECT_EQ(waited->body, "late");
}

TEST(Http, StreamsPiecesAsTheyArrive) {
  FakeProvider fake;
  auto reply = FakeReply::sse({"one", "two", "three"});
  reply.chunk_delay = 30ms;
  fake.push(reply);
  HttpClient client;
  auto stream = client.open({"GET", fake.base_url(), {}, "", std::nullopt});
  ASSERT_TRUE(stream);
  std::vector<std::string> pieces;
  for (;;) {
    auto c = stream->next_chunk();
    ASSERT_TRUE(c);
    if (!*c) break;
    pieces.push_back(**c);
  }
  EXPECT_EQ(pieces, (std::vector<std::string>{"one", "two", "three"}));
}

// A stream that goes quiet ends after the idle time; one whose pieces keep coming runs on past it.
TEST(Http, IdleTimeOutCountsFromTheLastByte) {
  FakeProvider fake;
  auto quiet = FakeReply::sse({"first"});
  quiet.stall = 60s;  // the fake's stop ends it when the test is done
  fake.push(quiet);
  auto steady = FakeReply::sse({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
  steady.chunk_delay = 300ms;
  fake.push(steady);
  HttpClient client;
  HttpRequest req{"GET", fake.base_url(), {}, "", std::nullopt};
  req.idle_timeout = 200ms;
  auto stream = client.open(req);
  ASSERT_TRUE(stream) << stream.error().text;
  auto first = stream->next_chunk();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(**first, "first");
  auto silent = stream->next_chunk();
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().kind, HttpError::Kind::TimedOut);
  EXPECT_EQ(silent.error().text, "no data received for 200 ms");

  req.idle_timeout = 2000ms;  // well above the gap between pieces, below the whole body's time
  auto whole = client.send(req);
  ASSERT_TRUE(whole) << whole.error().text;
  EXPECT_EQ(whole->body, "abcdefghij");
}

TEST(Http, RedirectsComeBackWithTheirResolvedTarget) {
  FakeProvider fake;
  HttpClient client;
  for (const auto& [location, target] : std::vector<std::pair<std::string, std::string>>{
           {"/next?a=1", fake.base_url() + "/next?a=1"},
           {"sub", fake.base_url() + "/dir/sub"},
           {"https://other.example/x", "https://other.example/x"}}) {
    SCOPED_TRACE(location);
    auto moved = FakeReply::text(302, "");
    moved.headers = {{"Location", location}};
    fake.push(moved);
    auto stream = client.open({"GET", fake.base_url() + "/dir/page", {}, "", std::nullopt});
    ASSERT_TRUE(stream) << stream.error().text;
    EXPECT_EQ(stream->status(), 302);
    EXPECT_EQ(stream->redirect_url(), target);
  }
  fake.push(FakeReply::text(200, "plain"));
  auto plain = client.open({"GET", fake.base_url(), {}, "", std::nullopt});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->redirect_url(), "");
}

TEST(Http, APeerTheCallerRefusesGetsNothing) {
  FakeProvider fake;
  fake.push(FakeReply::text(200, "ok"));
  HttpClient client;
  std::vector<std::string> seen;
  HttpRequest req{"POST", fake.base_url(), {}, "secret body", std::nullopt};
  req.accept_peer = [&](std::string_view address) {
    seen.emplace_back(address);
    return false;
  };
  auto refused = client.send(req);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, HttpError::Kind::Transport);
  EXPECT_EQ(seen, (std::vector<std::string>{"127.0.0.1"}));
  EXPECT_TRUE(fake.requests().empty());

  req.accept_peer = [](std::string_view) { return true; };
  ASSERT_TRUE(client.send(req));
  EXPECT_EQ(fake.requests().size(), 1u);
}

}  // namespace
}  // namespace zorv::platform

namespace zorv::platform {
namespace {

TEST(Http, RedirectsAreFollowedOnlyWhenAskedAndBodiesBoundedOnRequest) {
  testing::FakeRegistry registry;
  registry.route("/a", {302, "", "", {}, "/b"});
  registry.route("/b", {302, "", "", {}, "/c"});
  registry.route("/c", {200, "0123456789"});
  HttpClient client;
  HttpRequest r;
  r.url = registry.base_url() + "/a";
  auto plain = client.send(r);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 302);  // not followed by default

  r.max_redirects = 5;
  auto followed = client.send(r);
  ASSERT_TRUE(followed);
  EXPECT_EQ(followed->status, 200);
  EXPECT_EQ(followed->body, "0123456789");

  r.max_redirects = 1;
  EXPECT_FALSE(client.send(r));  // the second hop is one too many

  r.max_redirects = 5;
  r.max_body = 9;
  auto capped = client.send(r);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().text, "response body too large");
  r.max_body = 10;
  EXPECT_TRUE(client.send(r));
}

// A proxy from the environment that is down: the failure says which proxy it went through, never
// with the proxy's password, so a dead proxy is not taken for a dead server.
TEST(Http, AFailureThroughAProxyOfTheEnvironmentNamesIt) {
  const std::string dead = "127.0.0.1:" + std::to_string(testing::closed_loopback_port());
  const std::string shown = "http://" + dead;
  struct Case {
    std::vector<std::pair<std::string, std::string>> env;
    std::string url;
    std::string note;  // "" for none
  };
  const std::vector<Case> cases = {
      {{{"HTTPS_PROXY", "http://joe:s3cret@" + dead}}, "https://api.example.test/models", " (via the proxy " + shown + " from HTTPS_PROXY)"},
      {{{"https_proxy", dead}}, "https://api.example.test/models", " (via the proxy " + shown + " from https_proxy)"},
      {{{"HTTP_PROXY", shown}}, "http://api.example.test/models", " (via the proxy " + shown + " from HTTP_PROXY)"},
      {{{"ALL_PROXY", shown}}, "http://api.example.test/models", " (via the proxy " + shown + " from ALL_PROXY)"},
      // A company's no_proxy that does not spare the host leaves the note as it is.
      {{{"HTTPS_PROXY", shown}, {"NO_PROXY", "localhost,.corp.example"}}, "https://api.example.test/models", " (via the proxy " + shown + " from HTTPS_PROXY)"},
      // The machine itself never goes to a proxy.
      {{{"HTTPS_PROXY", shown}, {"NO_PROXY", "example.test"}}, "https://" + dead + "/models", ""},
      // A plain request is not sent to an https proxy variable.
      {{{"HTTPS_PROXY", "http://elsewhere.invalid:3128"}}, "http://" + dead + "/models", ""},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv env;
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      env.set(name, nullptr);
    for (const auto& [name, value] : c.env) env.set(name, value);
    HttpClient client;
    HttpRequest req;
    req.url = c.url;
    req.timeout = 30s;
    auto r = client.send(req);
    ASSERT_FALSE(r) << c.url;
    EXPECT_EQ(r.error().kind, HttpError::Kind::Transport) << r.error().text;
    EXPECT_TRUE(r.error().text.starts_with("Failed to connect to 127.0.0.1 port ")) << r.error().text;
    if (c.note.empty()) {
      EXPECT_EQ(r.error().text.find("proxy"), std::string::npos) << r.error().text;
    } else {
      EXPECT_TRUE(r.error().text.ends_with(c.note)) << r.error().text;
    }
    EXPECT_EQ(r.error().text.find("s3cret"), std::string::npos);
  }
}

const char* const kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                       "ALL_PROXY",  "no_proxy",   "NO_PROXY",    "SSL_CERT_FILE", "SSL_CERT_DIR"};

// Which requests a company's proxy variables send to the proxy: no_proxy as curl reads it, and the
// machine itself never.
TEST(Http, TheProxyOfTheEnvironmentSparesNoProxyHostsAndTheMachineItself) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> env;
    std::string url;
    bool proxied;
  };
  const std::vector<Case> cases = {
      {{{"HTTPS_PROXY", "http://proxy:3128"}}, "https://api.openai.com/v1/models", true},
      {{{"HTTPS_PROXY", "http://proxy:3128"}}, "http://pub.dev/api/packages/http", false},
      {{{"HTTP_PROXY", "http://proxy:3128"}}, "http://pub.dev/api/packages/http", true},
      {{{"ALL_PROXY", "http://proxy:3128"}}, "https://registry.npmjs.org/react", true},
      {{{"HTTPS_PROXY", "http://proxy:3128"}}, "https://127.0.0.1:8443/health", false},
      {{{"HTTPS_PROXY", "http://proxy:3128"}}, "https://localhost:8443/health", false},
      {{{"HTTPS_PROXY", "http://proxy:3128"}}, "https://[::1]:8443/health", false},
      {{{"HTTPS_PROXY", "http://proxy:3128"}}, "https://127.1.2.3/health", false},
      {{{"HTTPS_PROXY", "http://proxy:3128"}, {"NO_PROXY", ".corp.example, 10.0.0.0/8"}}, "https://git.corp.example/x", false},
      {{{"HTTPS_PROXY", "http://proxy:3128"}, {"no_proxy", "corp.example"}}, "https://corp.example/x", false},
      {{{"HTTPS_PROXY", "http://proxy:3128"}, {"NO_PROXY", ".corp.example,10.0.0.0/8"}}, "https://10.1.2.3:8080/x", false},
      {{{"HTTPS_PROXY", "http://proxy:3128"}, {"NO_PROXY", ".corp.example,10.0.0.0/8"}}, "https://11.1.2.3/x", true},
      {{{"HTTPS_PROXY", "http://proxy:3128"}, {"NO_PROXY", "corp.example"}}, "https://notcorp.example/x", true},
      {{{"HTTPS_PROXY", "http://proxy:3128"}, {"NO_PROXY", "192.168.1.10"}}, "https://192.168.1.10/x", false},
      {{{"HTTPS_PROXY", "http://proxy:3128"}, {"NO_PROXY", "*"}}, "https://api.openai.com/x", false},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv env;
    for (const char* name : kProxyVariables) env.set(name, nullptr);
    for (const auto& [name, value] : c.env) env.set(name, value);
    EXPECT_EQ(goes_through_proxy(c.url), c.proxied) << c.url << " " << c.env.back().second;
  }
  {
    // The same choice as the window's web view is given it.
    testing::ScopedEnv env;
    for (const char* name : kProxyVariables) env.set(name, nullptr);
    env.set("http_proxy", "http://a:3128");
    env.set("ALL_PROXY", "http://b:3128");
    env.set("NO_PROXY", ".corp.example, 10.0.0.0/8,,");
    const auto p = environment_proxies();
    EXPECT_EQ(p.http, "http://a:3128");
    EXPECT_EQ(p.https, "http://b:3128");
    EXPECT_EQ(p.spared, (std::vector<std::string>{"localhost", "*.localhost", "127.0.0.0/8", "::1", ".corp.example", "10.0.0.0/8"}));
  }

  // A request to the machine itself reaches it, not the proxy.
  testing::FakeProxy proxy;
  FakeProvider fake;
  fake.push(FakeReply::json(200, {{"direct", true}}));
  testing::ScopedEnv env;
  for (const char* name : kProxyVariables) env.set(name, nullptr);
  env.set("HTTP_PROXY", proxy.url());
  HttpClient client;
  HttpRequest req;
  req.url = fake.base_url() + "/health";
  req.timeout = 30s;
  auto r = client.send(req);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(Json::parse(r->body, nullptr, false), Json({{"direct", true}})) << r->body;
  EXPECT_TRUE(proxy.requests().empty());
}

// Each hop of a followed redirect makes its own proxy choice: an outside page that moved to the machine
// itself is fetched from it, not asked of the proxy again.
TEST(Http, AFollowedRedirectChoosesTheProxyAgainForItsTarget) {
  testing::FakeRegistry registry;
  registry.route("/c", {200, "0123456789"});
  testing::FakeProxyOptions moved;
  moved.redirect_to = registry.base_url() + "/c";
  testing::FakeProxy proxy(moved);
  testing::ScopedEnv env;
  for (const char* name : kProxyVariables) env.set(name, nullptr);
  env.set("http_proxy", proxy.url());
  HttpClient client;
  HttpRequest req;
  req.url = "http://docs.example.test/a";
  req.max_redirects = 5;
  req.timeout = 30s;
  auto r = client.send(req);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "0123456789");
  EXPECT_EQ(proxy.requests(), std::vector<std::string>{"GET http://docs.example.test/a"});
}

// A company proxy with a password and a TLS inspection of its own authority: trusted through
// SSL_CERT_FILE or SSL_CERT_DIR; its refusals are named as the proxy's, never with the password.
TEST(Http, ACompanyProxyWithPasswordAndTlsInspection) {
  testing::TempDir dir;
  const auto ca = testing::make_test_authority(dir.path(), {"api.example.test"});
  std::filesystem::create_directories(dir.path() / "certs");
  std::filesystem::copy_file(ca.ca_cert, dir.path() / "certs" / "corp.pem");
  ASSERT_EQ(std::system(("openssl rehash '" + (dir.path() / "certs").string() + "' >/dev/null 2>&1").c_str()), 0);

  testing::FakeProxyOptions inspecting;
  inspecting.credentials = "joe:s3cret";
  inspecting.tls_cert = ca.cert;
  inspecting.tls_key = ca.key;
  testing::FakeProxy proxy(inspecting);
  testing::FakeProxyOptions refusal;
  refusal.refuse_status = 403;
  testing::FakeProxy refusing(refusal);
  const std::string via = " (via the proxy " + proxy.url() + " from HTTPS_PROXY)";
  struct Case {
    std::vector<std::pair<std::string, std::string>> env;
    std::string url;
    std::string error;  // "" for success through the proxy; else how the text ends
  };
  const std::vector<Case> cases = {
      {{{"HTTPS_PROXY", proxy.url("joe:s3cret")}, {"SSL_CERT_FILE", ca.ca_cert.string()}}, "https://api.example.test/v1/models", ""},
      {{{"HTTPS_PROXY", proxy.url("joe:s3cret")}, {"SSL_CERT_DIR", (dir.path() / "certs").string()}}, "https://api.example.test/v1/models", ""},
      {{{"HTTP_PROXY", proxy.url("joe:s3cret")}}, "http://api.example.test/v1/models", ""},
      // The inspection's authority is not trusted without the variable.
      {{{"HTTPS_PROXY", proxy.url("joe:s3cret")}}, "https://api.example.test/v1/models", via},
      {{{"HTTPS_PROXY", proxy.url("joe:wrong")}, {"SSL_CERT_FILE", ca.ca_cert.string()}}, "https://api.example.test/v1/models",
       "the proxy refused the connection: 407 Proxy Authentication Required" + via},
      {{{"HTTP_PROXY", proxy.url("joe:wrong")}}, "http://api.example.test/v1/models",
       "the proxy refused the connection: 407 Proxy Authentication Required (via the proxy " + proxy.url() + " from HTTP_PROXY)"},
      {{{"HTTPS_PROXY", refusing.url()}}, "https://api.example.test/v1/models",
       "the proxy refused the connection: 403 Forbidden (via the proxy " + refusing.url() + " from HTTPS_PROXY)"},
      // An address libcurl cannot use is not repeated with its password.
      {{{"HTTPS_PROXY", "http://joe:s3c@ret@127.0.0.1:1"}}, "https://api.example.test/v1/models",
       "Unsupported proxy syntax in '(address hidden)' (via the proxy from HTTPS_PROXY)"},
      {{{"HTTPS_PROXY", "htp://joe:s3cret@127.0.0.1:1"}}, "https://api.example.test/v1/models",
       "Unsupported proxy scheme for 'htp://127.0.0.1:1' (via the proxy htp://127.0.0.1:1 from HTTPS_PROXY)"},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv env;
    for (const char* name : kProxyVariables) env.set(name, nullptr);
    for (const auto& [name, value] : c.env) env.set(name, value);
    HttpClient client;
    HttpRequest req;
    req.url = c.url;
    req.timeout = 60s;
    auto r = client.send(req);
    const std::string label = c.url + " " + c.env.back().first;
    if (c.error.empty()) {
      ASSERT_TRUE(r) << label << ": " << r.error().text;
      EXPECT_EQ(r->status, 200) << label;
      EXPECT_EQ(r->body, "via the proxy") << label;
    } else {
      ASSERT_FALSE(r) << label << ": " << r->status;
      EXPECT_TRUE(r.error().text.ends_with(c.error)) << label << ": " << r.error().text;
      EXPECT_EQ(r.error().text.find("s3c"), std::string::npos) << r.error().text;
      EXPECT_EQ(r.error().text.find("wrong"), std::string::npos) << r.error().text;
    }
  }
  const auto seen = proxy.requests();
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], "CONNECT api.example.test:443");
  EXPECT_EQ(seen[1], "GET /v1/models (tunnel)");
}

}  // namespace
}  // namespace zorv::platform
