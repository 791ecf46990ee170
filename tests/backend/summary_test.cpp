// The backend summary against the loopback fake provider: the request as sent (shape, key, masked and
// cut specification) and every kind of answer.
#include "backend/summary.h"

#include <gtest/gtest.h>

#include "base/resources.h"
#include "store/settings.h"
#include "support/app_fixture.h"
#include "support/fake_provider.h"

namespace zorv::backend {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

// Drives summarize_backend and the backend_summarize command against a loopback fake provider that
// records each request and answers with the replies queued on it. Each test gives its replies to a
// fresh FakeProvider before the call, then checks the recorded request (method, path, headers and
// JSON body) or the result. Failures are compared through their display text. The specification
// checks cover JSON layout, masking of secrets and the cut by characters, in that order. The
// failure checks cover HTTP statuses, undecodable bodies, a closed port, a time limit and the
// app's shutdown flag. The user message is this prefix followed by the prepared specification.
constexpr std::string_view kUserPrefix = "Summarize this backend:\n\n";

// Builds the smallest chat-completion body, with one choice holding one assistant message. The
// content takes any JSON value, so the tests can also feed null or a number.
Json reply_with_content(Json content) {
  return Json{{"choices", Json::array({Json{{"message", Json{{"role", "assistant"}, {"content", std::move(content)}}}}})}};
}

// A token with a provider's documented prefix, made at run time.
std::string fake_token() { return "ghp_" + std::string(36, 'Q') + "x9"; }

// The reply as the command shows it: the text, or the failure's display text.
std::expected<std::string, std::string> shown(const Result<std::string>& r) {
  // Success passes the text through, and a failure becomes its display text, so a case can state
  // either outcome as a plain string.
  if (r) return *r;
  return std::unexpected(app_error_display(r.error()));
}

std::string sent_spec(const FakeProvider& fake) {
  // Reads the user message, which comes after the system message at index 0, from the first
  // recorded request; at() throws if no request was made.
  const std::string content = fake.requests().at(0).json()["messages"][1]["content"].get<std::string>();
  // This is only an expectation, so a wrong prefix is reported and the remainder is still
  // returned.
  EXPECT_TRUE(content.starts_with(kUserPrefix));
  return content.substr(kUserPrefix.size());
}

TEST(BackendSummary, SendsTheFixedRequestToTheProvider) {
  FakeProvider fake;
  fake.push(FakeReply::json(200, reply_with_content("# Shop API")));
  auto r = summarize_backend({fake.base_url(), "sk-test-key"}, "openapi: 3.0.0\npaths: {}", nullptr);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(*r, "# Shop API");

  const auto req = fake.requests().at(0);
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "/chat/completions");
  // The key goes out as a bearer token, with nothing else added.
  EXPECT_EQ(req.header("authorization"), "Bearer sk-test-key");
  EXPECT_EQ(req.header("content-type"), "application/json");
  const Json body = req.json();
  const Json expected = {
      {"model", "deepseek-chat"},
      {"stream", false},
      {"messages",
       Json::array({Json{{"role", "system"}, {"content", resource_text("backend/summary_instruction.txt")}},
                    Json{{"role", "user"}, {"content", std::string(kUserPrefix) + "openapi: 3.0.0\npaths: {}"}}})}};
  EXPECT_EQ(body, expected);
  EXPECT_EQ(body.dump(), expected.dump());  // members in this order
}

TEST(BackendSummary, ABaseUrlEndingInSlashesAsksTheSamePath) {
  // "/" and "//" are trimmed to the bare base, while "/v1/" keeps its segment; for example, base +
  // "/v1/" asks for /v1/chat/completions.
  for (const std::string tail : {"/", "//", "/v1/"}) {
    SCOPED_TRACE(tail);
    FakeProvider fake;
    fake.push(FakeReply::json(200, reply_with_content("ok")));
    auto r = summarize_backend({fake.base_url() + tail, "k"}, "spec", nullptr);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(fake.requests().at(0).path, tail == "/v1/" ? "/v1/chat/completions" : "/chat/completions");
  }
}

TEST(BackendSummary, SpecificationIsMaskedThenCutByCharacters) {
  struct Case {
    std::string name;
    std::string spec;
    std::string sent;
  };
  // Ten thousand three-byte euro signs make 30,000 bytes but only 10,000 characters, which is
  // under the 14,000-character limit, so they go whole.
  std::string euros;
  for (int i = 0; i < 10'000; ++i) euros += "\xE2\x82\xAC";
  std::string euros_long = euros;
  // This gives 14,001 characters, or 42,003 bytes, which are cut to 14,000 characters, or 42,000
  // bytes: the limit counts characters, not bytes.
  for (int i = 0; i < 4'001; ++i) euros_long += "\xE2\x82\xAC";
  const std::string token = fake_token();
  // In the "a token" case the whole text is not one JSON document, so it is not laid out. The
  // token inside it is masked, and the vault placeholder is left alone. Across the cut, 13,993 c's
  // and a space leave 6 characters under the limit, so the 10-character "[redacted]" is cut to
  // "[redac".
  const Case cases[] = {
      {"20000 ASCII", std::string(20'000, 'a'), std::string(14'000, 'a')},
      {"14000 ASCII", std::string(14'000, 'b'), std::string(14'000, 'b')},
      {"10000 three-byte characters", euros, euros},
      {"14001 three-byte characters", euros_long, euros_long.substr(0, 42'000)},
      {"a token", R"({"note": ")" + token + "\"}\nkey={{vault:API_KEY}}", R"({"note": "[redacted]"})" "\nkey={{vault:API_KEY}}"},
      // Cut first, the token's first bytes would be too short to recognise and would go out.
      {"a token across the cut", std::string(13'993, 'c') + " " + token, std::string(13'993, 'c') + " [redac"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProvider fake;
    fake.push(FakeReply::json(200, reply_with_content("ok")));
    ASSERT_TRUE(summarize_backend({fake.base_url(), "k"}, c.spec, nullptr));
    const std::string sent = sent_spec(fake);
    // Sizes are compared first, and then equality through EXPECT_TRUE, so a failure does not print
    // strings tens of thousands of characters long.
    EXPECT_EQ(sent.size(), c.sent.size());
    EXPECT_TRUE(sent == c.sent);
    // The raw request body is searched, so the token must not appear anywhere in what was sent.
    EXPECT_EQ(fake.requests()[0].body.find(token), std::string::npos);
  }
}

// A minified document is one line: read as one key/value line it would be masked whole.
TEST(BackendSummary, JsonIsLaidOutOneMemberPerLineBeforeMasking) {
  FakeProvider fake;
  fake.push(FakeReply::json(200, reply_with_content("ok")));
  const std::string spec =
      R"({"info":{"title":"Shop","version":"1.2"},"paths":{"/orders":{"get":{"summary":"List"}}},)"
      R"("servers":[{"url":"https://shop.example"}],"auth":{"password":"hunter2-horse-battery"}})";
  ASSERT_TRUE(summarize_backend({fake.base_url(), "k"}, spec, nullptr));
  const std::string sent = sent_spec(fake);
  // Each member is on its own line with one space of indent per level, so only the password line
  // is masked and the URL and titles are kept.
  EXPECT_EQ(sent,
            "{\n \"info\": {\n  \"title\": \"Shop\",\n  \"version\": \"1.2\"\n },\n \"paths\": {\n  \"/orders\": {\n"
            "   \"get\": {\n    \"summary\": \"List\"\n   }\n  }\n },\n \"servers\": [\n  {\n"
            "   \"url\": \"https://shop.example\"\n  }\n ],\n \"auth\": {\n  \"password\": \"[redacted]\"\n }\n}");

  // Text that is no JSON document, or nests too deep to lay out, goes as it is.
  for (const std::string& other : {std::string("openapi: 3.0.0\ninfo:\n  title: Shop"), std::string("[1, 2"),
                                   std::string(300, '[') + std::string(300, ']')}) {
    // A fresh provider per text keeps this text's request at index 0, where sent_spec reads it.
    FakeProvider again;
    again.push(FakeReply::json(200, reply_with_content("ok")));
    ASSERT_TRUE(summarize_backend({again.base_url(), "k"}, other, nullptr));
    EXPECT_EQ(sent_spec(again), other);
  }
}

// The layout keeps every token as written: a repeated key, a number's spelling and a string's escapes.
TEST(BackendSummary, TheLayoutChangesOnlyWhiteSpace) {
  // The text repeats the key "a", spells numbers unusually and uses escapes; the expected layout
  // keeps each of them and writes empty objects and arrays as {} and [].
  const std::string spec = R"( { "a" : 1.0e5, "a":-0,"s":"x\u0041\/y" ,"e":{ },"l":[ ],"n":[1,  true,null,[]] } )";
  EXPECT_EQ(spec_for_summary(spec),
            "{\n \"a\": 1.0e5,\n \"a\": -0,\n \"s\": \"x\\u0041\\/y\",\n \"e\": {},\n \"l\": [],\n \"n\": [\n  1,\n"
            "  true,\n  null,\n  []\n ]\n}");
  // Where the library would write the same tokens, the layouts agree.
  for (const char* doc : {R"({"k":[1,2.5,"x",{"y":null}],"z":{}})", R"([[],[{}],{"a":[false]}])", "[]"}) {
    SCOPED_TRACE(doc);
    // For these documents the laid-out text equals the library's own one-space pretty print.
    EXPECT_EQ(spec_for_summary(doc), Json::parse(doc).dump(1));
  }
  // A complete object followed by a NUL byte, a space and an unfinished quote is not one document,
  // so it is sent unchanged.
  const std::string after_nul = std::string(R"({"a":1})") + '\0' + " \"";
  EXPECT_EQ(spec_for_summary(after_nul), after_nul);
}

TEST(BackendSummary, AnswersAndFailures) {
  struct Case {
    std::string name;
    FakeReply reply;
    std::expected<std::string, std::string> result;
  };
  // Reply shapes with no usable text give an empty summary rather than an error. A leading think
  // block is dropped and one later in the text is kept. An HTTP failure shows its status and
  // reason phrase, and ignores the error message in the body. A 200 reply that is not JSON fails
  // to decode.
  Case cases[] = {
      {"content", FakeReply::json(200, reply_with_content("# API\n")), "# API\n"},
      // A local model's reasoning ahead of the summary is dropped; a "<think>" inside it is text.
      {"thinking aloud first", FakeReply::json(200, reply_with_content("<think>Lists users.</think>\n\n# API\n")), "# API\n"},
      {"think later", FakeReply::json(200, reply_with_content("# API <think>x</think>")), "# API <think>x</think>"},
      {"null content", FakeReply::json(200, reply_with_content(nullptr)), ""},
      {"number content", FakeReply::json(200, reply_with_content(5)), ""},
      {"no choices", FakeReply::json(200, {{"choices", Json::array()}}), ""},
      {"choice not an object", FakeReply::json(200, {{"choices", Json::array({"x"})}}), ""},
      {"not an object", FakeReply::json(200, Json::array()), ""},
      {"401", FakeReply::json(401, {{"error", {{"message", "bad key"}}}}), std::unexpected("AI error: 401 Unauthorized")},
      {"599", FakeReply::text(599, "?"), std::unexpected("AI error: 599 <unknown status code>")},
      {"not JSON", FakeReply::text(200, "<html>"), std::unexpected("error decoding response body")},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProvider fake;
    fake.push(c.reply);
    const auto r = summarize_backend({fake.base_url(), "k"}, "spec", nullptr);
    EXPECT_EQ(shown(r), c.result);
    if (!r) {
      // Each failure in this table is reported as a plain message.
      EXPECT_EQ(r.error().kind, AppError::Kind::Message);
    }
  }
}

TEST(BackendSummary, TransportFailuresAndTheTimeLimit) {
  // Nothing listens on this port, so the connection fails before any HTTP exchange.
  auto closed = summarize_backend({"http://127.0.0.1:" + std::to_string(testing::closed_loopback_port()), "k"}, "s", nullptr);
  ASSERT_FALSE(closed);
  EXPECT_TRUE(closed.error().text.starts_with("AI request failed: ")) << closed.error().text;
  EXPECT_EQ(closed.error().kind, AppError::Kind::Message);

  FakeProvider fake;
  FakeReply slow = FakeReply::json(200, reply_with_content("late"));
  slow.head_delay = std::chrono::seconds(5);
  fake.push(slow);
  // The third field is the time limit: 100 ms against a 5-second delay before the reply's head, so
  // the call times out.
  SummaryProvider provider{fake.base_url(), "k", std::chrono::milliseconds(100)};
  auto timed = summarize_backend(provider, "s", nullptr);
  ASSERT_FALSE(timed);
  EXPECT_TRUE(timed.error().text.starts_with("AI request failed: ")) << timed.error().text;
  EXPECT_TRUE(timed.error().is_timed_out());
}

TEST(BackendSummary, CommandUsesTheDefaultProviderAndItsFallbackKey) {
  FakeProvider fake;
  Deployment d = testing::test_deployment();
  d.default_provider_base_url = fake.base_url();
  testing::AppFixture app(d);
  // The chat settings play no part.
  ASSERT_TRUE(put_setting(app.ctx().state, "ai.api_key", "sk-chat-setting"));
  ASSERT_TRUE(put_setting(app.ctx().state, "ai.base_url", "http://127.0.0.1:1"));

  fake.push(FakeReply::json(200, reply_with_content("summary one")));
  Reply r = app.call("backend_summarize", {{"spec", "paths: {}"}});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, "summary one");
  // With no override stored, the deployment's default key is sent.
  EXPECT_EQ(fake.requests().at(0).header("authorization"), "Bearer " + d.default_provider_key);

  // The stored default key replaces the deployment's key for the next call, which is the second
  // recorded request.
  ASSERT_TRUE(put_setting(app.ctx().state, "ai.default_deepseek_key", "sk-override"));
  fake.push(FakeReply::json(401, {{"error", "no"}}));
  r = app.call("backend_summarize", {{"spec", "paths: {}"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "AI error: 401 Unauthorized");  // a plain string, not an error object
  EXPECT_EQ(fake.requests().at(1).header("authorization"), "Bearer sk-override");
}

// Closing the app ends a summary still waiting on the provider.
TEST(BackendSummary, TheAppClosingEndsTheWait) {
  FakeProvider fake;
  FakeReply silent = FakeReply::json(200, reply_with_content("never"));
  silent.head_delay = std::chrono::minutes(10);
  fake.push(silent);
  Deployment d = testing::test_deployment();
  d.default_provider_base_url = fake.base_url();
  testing::AppFixture app(d);
  // The flag is set before the call; without it the ten-minute delay would hold the command, which
  // instead ends as "Cancelled".
  app.ctx().shutdown->store(true);
  Reply r = app.call("backend_summarize", {{"spec", "paths: {}"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "AI request failed: Cancelled");
}

}  // namespace
}  // namespace zorv::backend
