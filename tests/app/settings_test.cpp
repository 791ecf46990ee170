/*
 * Checks the settings store through the app commands and the store helpers on a fresh database per
 * test: the seeded defaults, overwriting and empty values, and how resolve_api_key falls back to
 * the deployment's default key.
 */
#include <gtest/gtest.h>

#include "store/settings.h"
#include "support/app_fixture.h"

namespace zorv {
namespace {

using testing::AppFixture;

TEST(Settings, FreshDatabaseHasTheSevenSeededSettings) {
  AppFixture app;
  const Reply r = app.call("get_settings");
  ASSERT_TRUE(r.ok) << r.value.dump();
  // A fresh database holds exactly seven seeded settings, two of them copied from the test
  // deployment.
  EXPECT_EQ(r.value.size(), 7u);
  EXPECT_EQ(r.value["ai.provider"], "zorv");
  EXPECT_EQ(r.value["ai.model"], "zorv-k2");
  EXPECT_EQ(r.value["ai.api_key"], testing::test_deployment().inhouse_api_key);
  EXPECT_EQ(r.value["ai.base.zorv"], testing::test_deployment().inhouse_base_url);
}

TEST(Settings, SetSettingRoundTripsAndReplacesValue) {
  AppFixture app;
  // An empty value is accepted and replaces the seeded one.
  EXPECT_TRUE(app.call("set_setting", {{"key", "ai.model"}, {"value", ""}}).ok);
  EXPECT_TRUE(app.call("set_setting", {{"key", "x.unused"}, {"value", "a"}}).ok);
  EXPECT_TRUE(app.call("set_setting", {{"key", "x.unused"}, {"value", "b"}}).ok);
  const Reply r = app.call("get_settings");
  EXPECT_EQ(r.value["ai.model"], "");
  EXPECT_EQ(r.value["x.unused"], "b");
  // The outer result is the successful read; the inner optional is empty because the key was never
  // stored.
  EXPECT_EQ(*get_setting(app.ctx().state, "never.written"), std::nullopt);
  // An empty view is stored as the empty text, not as NULL.
  ASSERT_TRUE(put_setting(app.ctx().state, "x.empty", std::string_view()));
  EXPECT_EQ(*get_setting(app.ctx().state, "x.empty"), "");
}

TEST(Settings, ResolveApiKeyKeepsSpacesAndFallsBackOnBlank) {
  AppFixture app;
  // With the setting unset, the key comes from the deployment.
  EXPECT_EQ(resolve_api_key(app.ctx().state, app.ctx().deployment), testing::test_deployment().default_provider_key);
  ASSERT_TRUE(put_setting(app.ctx().state, "ai.default_deepseek_key", "  k  "));
  // A non-blank value is returned as is, with its spaces kept.
  EXPECT_EQ(resolve_api_key(app.ctx().state, app.ctx().deployment), "  k  ");
  ASSERT_TRUE(put_setting(app.ctx().state, "ai.default_deepseek_key", " \t "));
  // A value made only of whitespace counts as blank and falls back again.
  EXPECT_EQ(resolve_api_key(app.ctx().state, app.ctx().deployment), testing::test_deployment().default_provider_key);
}

}  // namespace
}  // namespace zorv
