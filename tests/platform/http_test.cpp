#include "platform/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "support/fake_provider.h"
#include "support/fake_registry.h"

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

// A key header must reach the server even when the key is empty (a keyless local server); the
// loopback fake's server library drops empty values, so this reads the raw request head.
TEST(Http, SendsHeadersWithEmptyValues) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  std::string head;
  std::thread server([&] {
    const int conn = ::accept(listener, nullptr, nullptr);
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::read(conn, buf, sizeof buf);
      if (n <= 0) break;
      head.append(buf, static_cast<std::size_t>(n));
    }
    const std::string_view reply = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
    (void)!::write(conn, reply.data(), reply.size());
    ::close(conn);
  });
  HttpClient client;
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/v1/messages";
  auto r = client.send({"GET", url, {{"x-api-key", ""}, {"authorization", "Bearer "}}, "", std::nullopt});
  server.join();
  ::close(listener);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_NE(head.find("\r\nx-api-key:\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nauthorization: Bearer"), std::string::npos) << head;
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

}  // namespace
}  // namespace zorv::platform
