/*
 * Runs every iOS command through the dispatcher and checks that each fails with a macOS-only
 * message. For commands that take arguments, it also removes one required key and expects the
 * dispatcher's argument error instead, which shows the arguments are checked before the platform
 * refusal is given. Finally it calls list_ios_simulators directly to confirm the same text outside
 * the dispatcher.
 */
#include <gtest/gtest.h>

#include "devices/ios.h"
#include "support/app_fixture.h"
#include "support/fake_tools.h"

namespace zorv::devices {
namespace {

TEST(Ios, EveryCommandSaysItNeedsMacosAfterItsArguments) {
  testing::ToolSandbox sandbox;
  testing::AppFixture app;
  struct Case {
    const char* command;
    Json args;
    // For create_ios_sim only runtime is removed, so the case does not show which missing key
    // would be reported when several are absent.
    const char* missing;  // a key whose absence the dispatcher reports first, or nullptr
    const char* message;
  };
  const Case cases[] = {
      {"list_ios_simulators", Json::object(), nullptr, "iOS simulators require macOS"},
      {"list_ios_runtimes", Json::object(), nullptr, "iOS requires macOS"},
      {"list_ios_device_types", Json::object(), nullptr, "iOS requires macOS"},
      {"create_ios_sim", {{"name", "A"}, {"deviceType", "t"}, {"runtime", "r"}}, "runtime", "iOS requires macOS"},
      {"boot_ios_sim", {{"udid", "u"}}, "udid", "iOS requires macOS"},
      {"shutdown_ios_sim", {{"udid", "u"}}, "udid", "iOS requires macOS"},
      {"screenshot_ios", {{"udid", "u"}}, "udid", "iOS requires macOS"},
      {"open_simulator_app", Json::object(), nullptr, "iOS requires macOS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const Reply r = app.call(c.command, c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, Json({{"message", c.message}}));
    if (!c.missing) continue;
    Json without = c.args;
    without.erase(c.missing);
    const Reply bad = app.call(c.command, without);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.value, Json(std::string("invalid args `") + c.missing + "` for command `" + c.command +
                              "`: command " + c.command + " missing required key " + c.missing));
  }
  // The simulator listing gives its own wording, "iOS simulators require macOS", unlike the other
  // iOS commands.
  EXPECT_EQ(list_ios_simulators().error().text, "iOS simulators require macOS");
}

}  // namespace
}  // namespace zorv::devices
