#include "worker/model_config.h"

#include <gtest/gtest.h>

#include <map>

#include "store/settings.h"
#include "support/task_fixture.h"

namespace zorv::worker {

void PrintTo(const WorkerConfig& c, std::ostream* os) {
  *os << "{" << c.api_key << ", " << c.base_url << ", " << c.model << ", " << c.reasoning << ", " << c.in_house << "}";
}

namespace {

using Settings = std::map<std::string, std::string>;

void apply(AppState& state, const Settings& s) {
  for (const auto& [k, v] : s) ASSERT_TRUE(put_setting(state, k, v));
}

TEST(ResolveWorkerModelConfig, SettingsOverrideAndInHouseAlias) {
  const Deployment d = testing::test_deployment();
  const struct {
    Settings settings;
    std::optional<std::string> override_model;
    WorkerConfig expected;
  } cases[] = {
      // The seeded in-house provider becomes the default provider's reasoning model.
      {{}, std::nullopt, {d.default_provider_key, d.default_provider_base_url, "deepseek-reasoner", "off", true}},
      {{{"ai.api_key", "sk-o"}, {"ai.base_url", "https://api.openai.com/v1"}, {"ai.model", "gpt-5"},
        {"ai.reasoning", "high"}},
       std::nullopt,
       {"sk-o", "https://api.openai.com/v1", "gpt-5", "high", false}},
      {{{"ai.api_key", "sk-o"}, {"ai.base_url", "https://x.test"}, {"ai.model.worker", "w"}, {"ai.model", "g"}},
       "  ",
       {"sk-o", "https://x.test", "w", "off", false}},
      {{{"ai.api_key", "sk-o"}, {"ai.base_url", "https://x.test"}, {"ai.model.worker", " "}, {"ai.model", "g"}},
       "o3-mini",
       {"sk-o", "https://x.test", "o3-mini", "off", false}},
      {{{"ai.api_key", " "}, {"ai.base_url", " "}, {"ai.model", ""}},
       std::nullopt,
       {d.default_provider_key, d.default_provider_base_url, "deepseek-chat", "off", false}},
      {{{"ai.base_url", "https://zorv-serve.example/v1"}, {"ai.model", "m"}},
       std::nullopt,
       {d.default_provider_key, d.default_provider_base_url, "deepseek-reasoner", "off", false}},
  };
  for (const auto& c : cases) {
    testing::TaskFixture app;
    apply(app.state(), c.settings);
    const auto r = resolve_worker_model_config(app.state(), app.deployment(), c.override_model);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(*r, c.expected) << c.expected.model;
  }
}

// A blank key must not send the deployment's default key to a host the user typed.
TEST(ResolveWorkerModelConfig, TheDefaultKeyGoesOnlyToTheDefaultProvidersOrigin) {
  const Deployment d = testing::test_deployment();
  const struct {
    std::string base_url;
    std::optional<std::string> key;  // none: refused for want of a key
  } cases[] = {
      {"https://api.openai.com/v1", std::nullopt},
      {"https://default-provider.invalid.evil.test", std::nullopt},
      {"https://DEFAULT-provider.invalid:443/", d.default_provider_key},
      {"http://localhost:11434/v1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base_url);
    testing::TaskFixture app(d);
    apply(app.state(), {{"ai.api_key", " "}, {"ai.base_url", c.base_url}, {"ai.model", "m"}});
    const auto r = resolve_worker_model_config(app.state(), app.deployment(), std::nullopt);
    ASSERT_EQ(r.has_value(), c.key.has_value());
    if (r) {
      EXPECT_EQ(r->api_key, *c.key);
    }
  }
}

TEST(ResolveWorkerModelConfig, KeyRuleAllowsOnlyLocalServersWithoutKey) {
  Deployment d = testing::test_deployment();
  d.default_provider_key = "";
  const struct {
    std::string base_url;
    bool ok;
  } cases[] = {
      {"http://localhost:11434/v1", true},
      {"http://127.0.0.1:8080", true},
      {"https://api.openai.com/v1", false},
  };
  for (const auto& c : cases) {
    testing::TaskFixture app(d);
    apply(app.state(), {{"ai.api_key", ""}, {"ai.base_url", c.base_url}, {"ai.model", "m"}});
    const auto r = resolve_worker_model_config(app.state(), app.deployment(), std::nullopt);
    EXPECT_EQ(r.has_value(), c.ok) << c.base_url;
    if (!r) {
      EXPECT_EQ(r.error(), AppError::message("No API key set — configure a provider in Settings"));
    } else {
      EXPECT_EQ(r->api_key, "");
    }
  }
}

TEST(RouteCheapModel, RoutingTableWithKeyHostRule) {
  const WorkerConfig main{"sk-main", "https://api.anthropic.com", "claude-sonnet-4", "high", false};
  const Settings base = {{"ai.api_key", "sk-main"}, {"ai.base_url", "https://api.anthropic.com"},
                         {"ai.cheap.model", "deepseek-chat"}, {"ai.cheap.base_url", "https://api.deepseek.com"},
                         {"ai.cheap.api_key", "sk-cheap"}};
  const std::string eighteen = "please fix the small thing in the header widget. it looks wrong on my phone now ok today";
  const struct {
    std::string name;
    Settings extra;
    std::string model;
    std::string prompt;
    // Routed: the cheap model with this key and base; empty key: not routed.
    std::string key;
    std::string base_url = "https://api.deepseek.com";
  } cases[] = {
      {"simple phrase", {}, main.model, "Fix the typo in the title", "sk-cheap"},
      {"no cheap model", {{"ai.cheap.model", " "}}, main.model, "fix typo", ""},
      {"switched off", {{"ai.route.auto", "false"}}, main.model, "fix typo", ""},
      {"capital F leaves it on", {{"ai.route.auto", "False"}}, main.model, "fix typo", "sk-cheap"},
      {"spaces leave it on", {{"ai.route.auto", " false "}}, main.model, "fix typo", "sk-cheap"},
      {"weak main model", {}, "deepseek-chat", "fix typo", ""},
      {"strong cheap model", {{"ai.cheap.model", "gpt-4o-mini"}}, main.model, "fix typo", ""},
      {"complex beats simple", {}, main.model, "fix the typo in the migration", ""},
      {"long but simple phrase", {}, main.model, eighteen + " and also a typo. twice. more words here", "sk-cheap"},
      {"18 words, one dot", {}, main.model, eighteen, "sk-cheap"},
      {"19 words", {}, main.model, eighteen + " please", ""},
      {"android is not and", {}, main.model, "android crash on start", "sk-cheap"},
      {"two dots", {}, main.model, "crash. on start.", ""},
      {"default cheap base", {{"ai.cheap.base_url", ""}}, main.model, "fix typo", "sk-cheap",
       testing::test_deployment().default_provider_base_url},
      // Without a cheap key of its own, a key goes only to its own host.
      {"main key to a foreign host", {{"ai.cheap.api_key", ""}}, main.model, "fix typo", ""},
      {"main key to its own host",
       {{"ai.cheap.api_key", ""}, {"ai.cheap.base_url", "https://API.anthropic.com:443/"}},
       main.model, "fix typo", "sk-main", "https://API.anthropic.com:443/"},
      {"other port is another host",
       {{"ai.cheap.api_key", ""}, {"ai.cheap.base_url", "https://api.anthropic.com:8443"}},
       main.model, "fix typo", ""},
  };
  for (const auto& c : cases) {
    testing::TaskFixture app;
    apply(app.state(), base);
    apply(app.state(), c.extra);
    WorkerConfig in = main;
    in.model = c.model;
    const WorkerConfig out = route_cheap_model(app.state(), app.deployment(), in, c.prompt);
    if (c.key.empty()) {
      EXPECT_EQ(out, in) << c.name;
      continue;
    }
    Settings all = base;
    for (const auto& [k, v] : c.extra) all[k] = v;
    EXPECT_EQ(out, (WorkerConfig{c.key, c.base_url, all["ai.cheap.model"], "high", false})) << c.name;
  }
}

TEST(IsStrongModel, SubstringMarkers) {
  EXPECT_TRUE(is_strong_model("Claude-Opus-4"));
  EXPECT_TRUE(is_strong_model("my-o1-finetune"));
  EXPECT_FALSE(is_strong_model("deepseek-chat"));
}

}  // namespace
}  // namespace zorv::worker
