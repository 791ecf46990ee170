/*
 * Checks two worker commands through the app fixture. model_caps turns a model name and base URL
 * into a thinking-capability object. list_models asks a local fake provider for its models. The
 * cases check the path and headers of the one request made, how ids are collected, and the error
 * texts for a bad status, an unparsable body and a closed port.
 */
#include "worker/catalogue.h"

#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "support/fake_provider.h"

namespace zorv::worker {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

TEST(ModelCaps, FamiliesThroughTheDispatcher) {
  const Json anthropic = Json::parse(
      R"({"supports_thinking":true,"style":"anthropic","levels":["off","low","medium","high","xhigh"],"default_level":"off"})");
  const Json openai =
      Json::parse(R"({"supports_thinking":true,"style":"openai","levels":["low","medium","high"],"default_level":"medium"})");
  // An empty levels list goes with an "on" default, unlike the other styles.
  const Json deepseek = Json::parse(R"({"supports_thinking":true,"style":"deepseek","levels":[],"default_level":"on"})");
  const Json none = Json::parse(R"({"supports_thinking":false,"style":"none","levels":[],"default_level":"off"})");
  // The answer depends on the name and the URL together: "o3" at one base URL gets another
  // family's caps, and case is ignored, as "GPT-5" shows.
  const struct {
    std::string model;
    std::string base_url;
    Json caps;
  } cases[] = {
      {"claude-sonnet-4", "https://api.anthropic.com", anthropic},
      {"claude-3-5-sonnet-latest", "https://api.anthropic.com", none},
      {"o3", "https://api.anthropic.com/", anthropic},
      {"o3-mini", "https://api.openai.com/v1", openai},
      {"GPT-5", "https://openrouter.ai/api/v1", openai},
      {"gpt-4o", "https://api.openai.com/v1", none},
      {"deepseek-reasoner", "https://api.deepseek.com", deepseek},
      {"deepseek/r1", "http://localhost:11434/v1", deepseek},
      {"deepseek-chat", "https://api.deepseek.com", none},
  };
  testing::AppFixture app;
  for (const auto& c : cases) {
    const Reply r = app.call("model_caps", {{"model", c.model}, {"baseUrl", c.base_url}});
    EXPECT_TRUE(r.ok);
    // The serialised texts are compared, so the field order must match as well.
    EXPECT_EQ(r.value.dump(), c.caps.dump()) << c.model << " @ " << c.base_url;
  }
  // A call without baseUrl is refused.
  EXPECT_FALSE(app.call("model_caps", {{"model", "x"}}).ok);
}

TEST(ListModels, IdsRequestsAndFailures) {
  FakeProvider fake;
  // A loopback port with nothing listening, used for the unreachable case.
  const int closed = testing::closed_loopback_port();
  // The cases show that trailing slashes on the base URL are dropped, that the key is trimmed and
  // a blank key sends no authorization header, that ids are sorted and unique, that "name" counts
  // as an id, and that entries which are not objects are skipped.
  const struct {
    std::string name;
    std::optional<FakeReply> reply;
    std::string base_url;
    std::string key;
    Json expected;  // the list, or {"message": …}
    std::string path;
    std::vector<std::pair<std::string, std::optional<std::string>>> headers;
  } cases[] = {
      {"data ids sorted and unique", FakeReply::json(200, {{"data", {{{"id", "b"}}, {{"id", "a"}}, {{"id", "b"}}}}}),
       fake.base_url() + "//", " sk-1 ", Json::array({"a", "b"}), "/models", {{"authorization", "Bearer sk-1"}}},
      {"models names", FakeReply::json(200, {{"models", {{{"name", "z"}}, {{"id", "y"}}, 3}}}), fake.base_url(), "  ",
       Json::array({"y", "z"}), "/models", {{"authorization", std::nullopt}}},
      {"anthropic kind", FakeReply::json(200, {{"data", {{{"id", "claude-x"}}}}}), fake.anthropic_base_url() + "/",
       "sk-ant \n", Json::array({"claude-x"}), "/api.anthropic.com/v1/models",
       {{"x-api-key", "sk-ant"}, {"anthropic-version", "2023-06-01"}}},
      {"no ids", FakeReply::json(200, {{"object", "list"}}), fake.base_url(), "k", Json::array(), "/models", {}},
      {"status", FakeReply::json(401, {{"error", {{"message", "nope"}}}}), fake.base_url(), "k",
       {{"message", "Provider returned 401 Unauthorized for /models"}}, "/models", {}},
      {"unknown status", FakeReply::text(599, "x"), fake.base_url(), "k",
       {{"message", "Provider returned 599 <unknown status code> for /models"}}, "/models", {}},
  };
  testing::AppFixture app;
  for (const auto& c : cases) {
    const std::size_t before = fake.requests().size();
    // One reply is queued per case, and exactly one new request must arrive for it.
    fake.push(*c.reply);
    const Reply r = app.call("list_models", {{"baseUrl", c.base_url}, {"apiKey", c.key}});
    EXPECT_EQ(r.ok, c.expected.is_array()) << c.name;
    EXPECT_EQ(r.value, c.expected) << c.name;
    ASSERT_EQ(fake.requests().size(), before + 1) << c.name;
    const auto req = fake.requests().back();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.path, c.path) << c.name;
    for (const auto& [name, value] : c.headers) EXPECT_EQ(req.header(name), value) << c.name << " " << name;
  }

  fake.push(FakeReply::text(200, "not json"));
  Reply bad = app.call("list_models", {{"baseUrl", fake.base_url()}, {"apiKey", ""}});
  EXPECT_FALSE(bad.ok);
  // A 200 reply whose body is not JSON still fails, with a message prefixed by the path.
  EXPECT_TRUE(bad.value["message"].get<std::string>().starts_with("bad /models response: ")) << bad.value;

  const std::string url = "http://127.0.0.1:" + std::to_string(closed);
  Reply down = app.call("list_models", {{"baseUrl", url}, {"apiKey", ""}});
  EXPECT_FALSE(down.ok);
  EXPECT_TRUE(down.value["message"].get<std::string>().starts_with("Could not reach " + url + "/models: "))
      << down.value;
}

}  // namespace
}  // namespace zorv::worker
