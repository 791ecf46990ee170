// One exchange with a provider against the loopback fake: which failure is worded how and of which
// kind, what each way of reading a reply gives back.
#include "model/client.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/fake_provider.h"

namespace zorv::model {
namespace {

using namespace std::chrono_literals;
using testing::FakeProvider;
using testing::FakeReply;
using testing::openai_text;

TEST(ChatUrl, TrailingSlashesGoOnce) {
  EXPECT_EQ(chat_url("http://h"), "http://h/chat/completions");
  EXPECT_EQ(chat_url("http://h/"), "http://h/chat/completions");
  EXPECT_EQ(chat_url("http://h/v1//"), "http://h/v1/chat/completions");
  EXPECT_EQ(chat_url(""), "/chat/completions");
}

// The error text is "Provider error (<status> <reason>): " plus the body's error.message when that
// is a string. Otherwise the unexplained text is used when given, else the raw body. An empty body
// gives nothing after the colon.
TEST(ProviderFailure, OneReadingOfAnErrorBody) {
  const struct {
    std::string body;
    std::optional<std::string_view> unexplained;
    std::string text;
  } cases[] = {
      {R"({"error":{"message":"bad key","type":"auth"}})", std::nullopt, "Provider error (401 Unauthorized): bad key"},
      {R"({"error":{"message":"bad key"}})", "unknown", "Provider error (401 Unauthorized): bad key"},
      {R"({"error":"plain"})", std::nullopt, R"(Provider error (401 Unauthorized): {"error":"plain"})"},
      {R"({"error":"plain"})", "unknown", "Provider error (401 Unauthorized): unknown"},
      {R"({"error":{"message":5}})", std::nullopt, R"(Provider error (401 Unauthorized): {"error":{"message":5}})"},
      {"bad \xFF", std::nullopt, "Provider error (401 Unauthorized): bad \xEF\xBF\xBD"},
      {"", std::nullopt, "Provider error (401 Unauthorized): "},
  };
  // Each case uses status 401, so only the body and the unexplained text vary; the body is printed
  // to name a failing case.
  for (const auto& c : cases) {
    const AppError e = provider_failure(401, c.body, c.unexplained);
    EXPECT_EQ(e, AppError::message(c.text)) << c.body;
  }
}

// Each slot tagged, so a case shows which one a failure took.
constexpr Wording kTagged{.cancelled = "C {}",
                          .not_sent = "N {}",
                          .not_sent_in_time = "T {}",
                          .broken_off = "B {}",
                          .undecodable = "U {}",
                          .unexplained = "X"};

struct Outcome {
  AppError::Kind kind;
  std::string text;  // its beginning when it ends with "…"
};

// Ends the test when the result is a value, then compares the kind and either the whole text or,
// when the expected text ends with "…", only a prefix.
void expect_failure(const Result<Json>& r, const Outcome& o) {
  // r->dump() runs only when the assertion fails, that is when r holds a value, so the dereference
  // is valid.
  ASSERT_FALSE(r) << r->dump();
  EXPECT_EQ(r.error().kind, o.kind) << r.error().text;
  if (o.text.ends_with("…")) {
    // The ellipsis is one character but several bytes in UTF-8, so its byte length is what gets
    // cut off; "U parse error…" checks the prefix "U parse error".
    EXPECT_TRUE(r.error().text.starts_with(o.text.substr(0, o.text.size() - std::string("…").size()))) << r.error().text;
  } else {
    EXPECT_EQ(r.error().text, o.text);
  }
}

// Lets results of any value type reuse the Json check by rewrapping their error. A success is
// reported first because r.error() would be invalid on a value.
template <class T>
void expect_failure(const Result<T>& r, const Outcome& o) {
  if (r) FAIL() << "succeeded";
  expect_failure(Result<Json>(std::unexpected(r.error())), o);
}

// An OpenAi-dialect request with key "k" and a minimal body, which the first test finds at the
// fake unchanged.
Request request_to(std::string_view base_url, const Wording& wording = kTagged) {
  return {chat_request(base_url, "k", R"({"model":"m"})"), Dialect::OpenAi, wording};
}

// A non-2xx body is decoded first: a message found there wins, a JSON body without one gets the
// unexplained text, and one that isn't JSON fails as undecodable. Only a refused wording turns
// such a refusal into a status message like "R 502 Bad Gateway".
TEST(Complete, ReadsTheBodyBeforeTheStatusUnlessARefusalIsWordedByItsStatus) {
  // Only the refused slot differs from kTagged.
  const auto refused_by_status = [] {
    Wording w = kTagged;
    w.refused = "R {}";
    return w;
  }();
  const struct {
    std::string name;
    FakeReply reply;
    Wording wording;
    std::optional<Outcome> failure;
  } cases[] = {
      {"2xx", FakeReply::json(200, {{"ok", 1}}), kTagged, std::nullopt},
      {"2xx not JSON", FakeReply::text(200, "<html>"), kTagged, Outcome{AppError::Kind::Message, "U parse error…"}},
      {"refusal", FakeReply::json(401, {{"error", {{"message", "bad key"}}}}), kTagged,
       Outcome{AppError::Kind::Message, "Provider error (401 Unauthorized): bad key"}},
      {"refusal without message", FakeReply::json(503, {{"detail", "busy"}}), kTagged,
       Outcome{AppError::Kind::Message, "Provider error (503 Service Unavailable): X"}},
      {"refusal not JSON", FakeReply::text(502, "<html>"), kTagged, Outcome{AppError::Kind::Message, "U parse error…"}},
      {"refusal by status", FakeReply::text(502, "<html>"), refused_by_status,
       Outcome{AppError::Kind::Message, "R 502 Bad Gateway"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake and client for each case, so the recorded requests hold this exchange alone.
    FakeProvider fake;
    fake.push(c.reply);
    platform::HttpClient client;
    const auto r = complete(client, request_to(fake.base_url(), c.wording), nullptr);
    if (c.failure) {
      expect_failure(r, *c.failure);
    } else {
      ASSERT_TRUE(r) << r.error().text;
      EXPECT_EQ(*r, Json({{"ok", 1}}));
    }
    // Success or failure, exactly one request is sent, to the chat path, with a bearer key and the
    // body as given.
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0].path, "/chat/completions");
    EXPECT_EQ(fake.requests()[0].header("authorization"), "Bearer k");
    EXPECT_EQ(fake.requests()[0].body, R"({"model":"m"})");
  }
}

TEST(Complete, TransportFailuresCancelsAndTimeOuts) {
  platform::HttpClient client;
  // Nothing answers on this port, so the call fails before sending and takes the not_sent wording.
  expect_failure(complete(client, request_to("http://127.0.0.1:" + std::to_string(testing::closed_loopback_port())), nullptr),
                 {AppError::Kind::Message, "N …"});

  FakeProvider fake;
  // A truncated JSON body that is then cut off fails as broken_off, not as undecodable.
  auto dropped = FakeReply::text(200, "{\"a\":");
  dropped.drop = true;
  fake.push(dropped);
  expect_failure(complete(client, request_to(fake.base_url()), nullptr), {AppError::Kind::Message, "B …"});

  auto slow = FakeReply::json(200, {{"ok", 1}});
  // A 60 s wait for the reply head against a 200 ms timeout: TimedOut with the not_sent_in_time
  // wording.
  slow.head_delay = 60s;
  fake.push(slow);
  Request timed = request_to(fake.base_url());
  timed.http.timeout = 200ms;
  expect_failure(complete(client, timed, nullptr), {AppError::Kind::TimedOut, "T …"});

  fake.push(slow);
  const auto cancel = platform::new_cancel_flag();
  // The flag is set before the call, so it ends as Cancelled and the cancelled wording gets
  // "Cancelled" for its "{}".
  cancel->store(true);
  expect_failure(complete(client, request_to(fake.base_url()), cancel), {AppError::Kind::Cancelled, "C Cancelled"});
}

// Each delta reaches the callback with only text or only reasoning set, and "[DONE]" produces no
// call. The result joins the texts alone, so the reasoning "r" is not part of "Hello".
TEST(Stream, PiecesInOrderAndTheWholeText) {
  FakeProvider fake;
  fake.push(FakeReply::sse({openai_text("Hel"), testing::openai_reasoning("r"), openai_text("lo"),
                            std::string(testing::kSseDone)}));
  platform::HttpClient client;
  std::vector<std::string> pieces;
  const auto r = stream(client, request_to(fake.base_url()), nullptr, [&](const StreamDelta& d) {
    pieces.push_back(d.text.value_or("-") + "/" + d.reasoning.value_or("-"));
  });
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(*r, "Hello");
  EXPECT_EQ(pieces, (std::vector<std::string>{"Hel/-", "-/r", "lo/-"}));

  // The other dialect uses its own base URL, and its two text pieces join to "ab".
  fake.push(testing::anthropic_stream({"a", "b"}));
  Request anthropic = request_to(fake.anthropic_base_url());
  anthropic.dialect = Dialect::Anthropic;
  const auto a = stream(client, anthropic, nullptr, [](const StreamDelta&) {});
  ASSERT_TRUE(a) << a.error().text;
  EXPECT_EQ(*a, "ab");
}

// Whether the reply head has arrived decides the slot: a silent head takes not_sent_in_time and a
// stall after it takes broken_off, both as TimedOut. An error event in the stream is worded as
// broken_off with its message.
TEST(Stream, FailuresAndTheirKinds) {
  const auto stalled = [] {
    auto r = FakeReply::sse({openai_text("a")});
    r.stall = 60s;
    return r;
  }();
  const auto quiet_head = [] {
    auto r = FakeReply::sse({openai_text("a")});
    r.head_delay = 60s;
    return r;
  }();
  const auto dropped = [] {
    auto r = FakeReply::sse({openai_text("a")});
    r.drop = true;
    return r;
  }();
  const struct {
    std::string name;
    FakeReply reply;
    Outcome failure;
  } cases[] = {
      {"refusal", FakeReply::json(401, {{"error", {{"message", "bad key"}}}}),
       {AppError::Kind::Message, "Provider error (401 Unauthorized): bad key"}},
      {"refusal without message", FakeReply::text(500, "down"), {AppError::Kind::Message, "Provider error (500 Internal Server Error): X"}},
      {"error event", FakeReply::sse({openai_text("a"), R"(data: {"error":{"message":"overloaded"}})" "\n\n"}),
       {AppError::Kind::Message, "B overloaded"}},
      {"dropped", dropped, {AppError::Kind::Message, "B …"}},
      {"silent body", stalled, {AppError::Kind::TimedOut, "B no data received for 200 ms"}},
      {"silent head", quiet_head, {AppError::Kind::TimedOut, "T no data received for 200 ms"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProvider fake;
    fake.push(c.reply);
    platform::HttpClient client;
    Request request = request_to(fake.base_url());
    // The idle timeout is the 200 ms named in the messages, far below the 60 s stall and head
    // delay.
    request.http.idle_timeout = 200ms;
    expect_failure(stream(client, request, nullptr, [](const StreamDelta&) {}), c.failure);
  }
}

TEST(Stream, ACancelEndsTheWaitWithItsOwnKind) {
  FakeProvider fake;
  auto stalled = FakeReply::sse({openai_text("a")});
  stalled.stall = 60s;
  fake.push(stalled);
  platform::HttpClient client;
  const auto cancel = platform::new_cancel_flag();
  // The flag is set while the stream waits on a stalled body, and the kind is still Cancelled, not
  // TimedOut.
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    cancel->store(true);
  });
  const auto r = stream(client, request_to(fake.base_url()), cancel, [](const StreamDelta&) {});
  // Joined before the check so the thread, which holds cancel by reference, has finished.
  canceller.join();
  expect_failure(r, {AppError::Kind::Cancelled, "C Cancelled"});
}

}  // namespace
}  // namespace zorv::model
