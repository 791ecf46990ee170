// The snapshot of the `ai.*` settings a model call is made with, on a real settings table.
#include "model/settings.h"

#include <gtest/gtest.h>

#include "store/settings.h"
#include "support/task_fixture.h"

namespace zorv::model {
namespace {

// Only keys that begin with "ai." are kept, and each keeps its value exactly, blanks included.
// non_blank treats a whitespace-only value as absent, and read_non_blank succeeds with nullopt for
// it.
TEST(AiSettings, HoldsTheAiKeysAsStoredAndNothingElse) {
  testing::TaskFixture app;
  for (const auto& [k, v] : {std::pair{"ai.api_key", "sk"}, {"ai.base_url", "  "}, {"ai.model.worker", "w"},
                             {"ai", "x"}, {"aix", "x"}, {"ai/", "x"}, {"theme", "dark"}})
    ASSERT_TRUE(put_setting(app.state(), k, v));
  const auto ai = read_ai_settings(app.state());
  ASSERT_TRUE(ai) << ai.error().text;
  EXPECT_EQ(ai->value("ai.api_key"), "sk");
  EXPECT_EQ(ai->value("ai.base_url"), "  ");
  EXPECT_EQ(ai->non_blank("ai.base_url"), std::nullopt);
  EXPECT_EQ(ai->value("ai.model.worker"), "w");
  // "ai.model.test" was never stored, so it reads as absent like the keys outside.
  for (const char* outside : {"ai", "aix", "ai/", "theme", "ai.model.test"}) EXPECT_EQ(ai->value(outside), std::nullopt) << outside;
  const auto blank = ai->read_non_blank("ai.base_url");
  ASSERT_TRUE(blank);
  EXPECT_EQ(*blank, std::nullopt);
}

// A database error reads as absent for the lenient readers and fails the strict one, for every key,
// as reading each key alone did; only a poisoned lock fails the read itself.
TEST(AiSettings, DatabaseErrorsAndAPoisonedLock) {
  testing::TaskFixture app;
  ASSERT_TRUE(put_setting(app.state(), "ai.api_key", "sk"));
  {
    // The lock is held only inside this block, so read_ai_settings can take it afterwards.
    // Dropping the table turns every later key read into a database error.
    auto db = lock_db(app.state());
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->exec("DROP TABLE settings"));
  }
  const auto ai = read_ai_settings(app.state());
  ASSERT_TRUE(ai);
  EXPECT_EQ(ai->value("ai.api_key"), std::nullopt);
  const auto strict = ai->read_non_blank("ai.api_key");
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().kind, AppError::Kind::Db);
  // With no settings readable, resolution falls back to the deployment's default key, its default
  // base URL and kDefaultModel.
  EXPECT_EQ(resolve_provider_settings(*ai, app.deployment(), {"ai.model"}),
            (ProviderSettings{app.deployment().default_provider_key, app.deployment().default_provider_base_url,
                              std::string(kDefaultModel)}));

  // A second fixture, so the poisoned lock leaves the first one alone.
  testing::TaskFixture poisoned;
  testing::poison_db_lock(poisoned.state());
  const auto none = read_ai_settings(poisoned.state());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text, "db lock poisoned");
}

}  // namespace

// Lets gtest print ProviderSettings in failure messages. It sits in the enclosing namespace,
// outside the unnamed one, so lookup by argument type finds it.
void PrintTo(const ProviderSettings& p, std::ostream* os) { *os << "{" << p.api_key << ", " << p.base_url << ", " << p.model << "}"; }

namespace {

// configured_provider gives what the settings say and resolve_provider_settings what is used.
// Model keys are tried in order and a blank one falls through. A missing api key takes the
// fallback key setting. The "zorv-k2" model and the in-house base URL both resolve to the
// deployment defaults with a fixed model.
TEST(ResolveProviderSettings, ModelKeysInOrderFallbacksAndTheInHouseAlias) {
  testing::TaskFixture app;
  const Deployment& d = app.deployment();
  using Settings = std::vector<std::pair<std::string, std::string>>;
  const struct {
    Settings settings;
    ProviderSettings configured;
    ProviderSettings resolved;
  } cases[] = {
      {{}, {d.default_provider_key, d.default_provider_base_url, "deepseek-chat"},
       {d.default_provider_key, d.default_provider_base_url, "deepseek-chat"}},
      {{{"ai.api_key", "sk"}, {"ai.base_url", "https://x.test/v1"}, {"ai.model", "g"}, {"ai.model.test", "t"}},
       {"sk", "https://x.test/v1", "t"},
       {"sk", "https://x.test/v1", "t"}},
      {{{"ai.model.test", " "}, {"ai.model", "g"}, {"ai.default_deepseek_key", "sk-fallback"}},
       {"sk-fallback", d.default_provider_base_url, "g"},
       {"sk-fallback", d.default_provider_base_url, "g"}},
      {{{"ai.api_key", "sk"}, {"ai.model", "zorv-k2"}},
       {"sk", d.default_provider_base_url, "zorv-k2"},
       {d.default_provider_key, d.default_provider_base_url, "deepseek-reasoner"}},
      {{{"ai.api_key", "sk"}, {"ai.base_url", "https://zorv-serve.test"}, {"ai.model", "m"}},
       {"sk", "https://zorv-serve.test", "m"},
       {d.default_provider_key, d.default_provider_base_url, "deepseek-reasoner"}},
  };
  for (const auto& c : cases) {
    // A fresh fixture for each case, so no settings carry over from one case to the next.
    testing::TaskFixture fresh;
    // Blank out what the fixture seeded: blank counts as absent.
    for (const char* seeded : {"ai.api_key", "ai.base_url", "ai.model"}) ASSERT_TRUE(put_setting(fresh.state(), seeded, ""));
    // Written after the blanking, so a case's own settings replace the blanks.
    for (const auto& [k, v] : c.settings) ASSERT_TRUE(put_setting(fresh.state(), k, v));
    const auto ai = read_ai_settings(fresh.state());
    ASSERT_TRUE(ai);
    EXPECT_EQ(configured_provider(*ai, d, {"ai.model.test", "ai.model"}), c.configured) << c.configured.model;
    EXPECT_EQ(resolve_provider_settings(*ai, d, {"ai.model.test", "ai.model"}), c.resolved) << c.configured.model;
  }
}

}  // namespace
}  // namespace zorv::model
