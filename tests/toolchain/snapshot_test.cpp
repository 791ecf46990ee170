/*
 * Tests the environment facts handed to the agent: format_environment_block renders ToolFacts as a
 * fixed block of text, and is_stale and the JSON form govern the EnvSnapshot kept in settings.
 * environment_block picks the facts for one task. It serves a stored snapshot, stale or not, as it
 * is, and lists facts from quick lookups when none is stored. Where the stored snapshot is missing
 * or stale, a background probe on the app's runtime stores the full seven checks, so each
 * EnvBlockTask case waits for the runtime to go idle before it ends.
 */
#include <gtest/gtest.h>

#include "store/settings.h"
#include "platform/clock.h"
#include "base/utf8.h"
#include "support/app_fixture.h"
#include "support/fake_tools.h"
#include "toolchain/refresh.h"
#include "toolchain/snapshot.h"

namespace zorv::toolchain {
namespace {

using testing::AppFixture;
using testing::ToolSandbox;

// The block for the three sample facts, as the agent must receive it.
constexpr std::string_view kGoldenBlock = R"(

====

KNOWN ENVIRONMENT (already verified — do NOT re-check)

These toolchains were already probed on this machine. TRUST this list. Do NOT run `flutter doctor`, `--version`, `which`, or any environment/version check for a tool shown present below — proceed directly with the task.
HARD RULES (to avoid install loops):
1. NEVER install or reinstall any tool marked present (✓) below — it is already on this machine.
2. If a command reports a present tool as "not found" / "command not found", that is a PATH issue, NOT a missing tool: locate it in common install dirs (or use the path shown below) and invoke it by its ABSOLUTE PATH — do not install.
3. NEVER run the same install command twice in a task. If something still seems missing after one attempt, STOP and ask the user instead of retrying.
4. Treat a tool as genuinely missing ONLY if it is marked ✗ MISSING below AND a real build/run command fails with "not found".

- Android SDK ✓ [C:\Android\Sdk]
- Java JDK ✗ MISSING
- ADB (platform-tools) ✓ — Android Debug Bridge version 1.0.41 [C:\Android\Sdk\platform-tools\adb.exe]
)";

TEST(EnvironmentBlock, GoldenTextForTheSampleFacts) {
  // Each line holds the name and ✓ or ✗ MISSING, then an em-dash with the version and the
  // bracketed path, each only when present.
  const std::vector<ToolFact> facts = {
      {"Android SDK", true, std::nullopt, "C:\\Android\\Sdk"},
      {"Java JDK", false, std::nullopt, std::nullopt},
      {"ADB (platform-tools)", true, "Android Debug Bridge version 1.0.41",
       "C:\\Android\\Sdk\\platform-tools\\adb.exe"},
  };
  EXPECT_EQ(format_environment_block(facts), kGoldenBlock);
  // No facts give no block at all, not even the header.
  EXPECT_EQ(format_environment_block({}), "");
  // Empty version and path are left out like absent ones.
  EXPECT_TRUE(format_environment_block({{"Git", true, "", ""}}).ends_with("\n\n- Git ✓\n"));
}

TEST(EnvSnapshot, StaleAfterOneDayAndFreshWhenStampedInTheFuture) {
  const std::uint64_t now = 1'700'000'000;
  auto at = [](std::uint64_t t) { return std::optional<EnvSnapshot>(EnvSnapshot{{}, t}); };
  // The bound is inclusive: exactly 86400 s old is still fresh, and one second more is stale.
  EXPECT_FALSE(is_stale(at(now - 86400), now));
  EXPECT_TRUE(is_stale(at(now - 86401), now));
  // A stamp in the future counts as fresh, and no snapshot at all counts as stale.
  EXPECT_FALSE(is_stale(at(now + 5000), now));
  EXPECT_FALSE(is_stale(at(now), now));
  EXPECT_TRUE(is_stale(std::nullopt, now));
}

TEST(EnvSnapshot, StoredFormRoundTripsAndReadsStrictly) {
  const EnvSnapshot s{{{"Git", true, "git version 2.39.2", std::nullopt}, {"Node.js", false, std::nullopt, std::nullopt}},
                      1'700'000'000};
  const std::string text = Json(s).dump();
  // Facts drop their absent version and path keys, and tools comes before captured_at.
  EXPECT_EQ(text,
            R"({"tools":[{"name":"Git","present":true,"version":"git version 2.39.2"},)"
            R"({"name":"Node.js","present":false}],"captured_at":1700000000})");
  const auto back = parse_env_snapshot(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(Json(*back).dump(), text);

  const std::pair<const char*, bool> cases[] = {
      {R"({"tools":[],"captured_at":0})", true},
      {R"({"tools":[{"name":"A","present":true,"path":"/x","extra":1}],"captured_at":3,"more":true})", true},
      {R"({"tools":[{"name":"A","present":true,"version":null}],"captured_at":3})", true},
      {R"({"captured_at":3})", false},
      {R"({"tools":[]})", false},
      {R"({"tools":[],"captured_at":-1})", false},
      {R"({"tools":[],"captured_at":1.5})", false},
      {R"({"tools":[{"name":"A"}],"captured_at":3})", false},
      {R"({"tools":[{"present":true}],"captured_at":3})", false},
      {R"({"tools":[{"name":"A","present":"yes"}],"captured_at":3})", false},
      {R"({"tools":[{"name":"A","present":true,"version":7}],"captured_at":3})", false},
      {R"([])", false},
      {"not json", false},
  };
  for (const auto& [t, ok] : cases) EXPECT_EQ(parse_env_snapshot(t).has_value(), ok) << t;
}

TEST(EnvSnapshot, UnreadableStoredTextIsNoSnapshot) {
  AppFixture app;
  EXPECT_EQ(load_env_snapshot(app.ctx().state), std::nullopt);
  // A truncated JSON text stored under the snapshot key loads as no snapshot rather than failing.
  ASSERT_TRUE(put_setting(app.ctx().state, kEnvSnapshotKey, "{\"tools\":"));
  EXPECT_EQ(load_env_snapshot(app.ctx().state), std::nullopt);
  save_env_snapshot(app.ctx().state, EnvSnapshot{{{"Git", true, std::nullopt, std::nullopt}}, 9});
  const auto loaded = load_env_snapshot(app.ctx().state);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->captured_at, 9u);
  EXPECT_EQ(loaded->tools.at(0).name, "Git");
}

class EnvBlockTask : public ::testing::Test {
 protected:
  // Waits for the background probe that environment_block may have started, then reads what it
  // stored.
  std::optional<EnvSnapshot> settled_snapshot() {
    EXPECT_TRUE(app.ctx().runtime.wait_idle(std::chrono::seconds(20)));
    return load_env_snapshot(app.ctx().state);
  }
  ToolSandbox box;
  AppFixture app;
};

TEST_F(EnvBlockTask, WithoutSnapshotOrQuickToolsNoBlockButAProbe) {
  // With nothing on the sandbox's PATH and no snapshot, the block is empty, yet the probe still
  // runs and stores seven checks.
  EXPECT_EQ(environment_block({app.ctx().state, app.ctx().env_probe, app.ctx().runtime}), "");
  const auto s = settled_snapshot();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->tools.size(), 7u);
}

TEST_F(EnvBlockTask, WithoutSnapshotQuickFactsAreListedAndNotStored) {
  const auto flutter = box.tool("flutter", "exit 0");
  const auto adb = box.tool("adb", "exit 0");
  const std::string block = environment_block({app.ctx().state, app.ctx().env_probe, app.ctx().runtime});
  // Quick facts carry only the name and the path found, with no version.
  EXPECT_TRUE(block.ends_with("\n\n- Flutter SDK ✓ [" + flutter.string() + "]\n- ADB (platform-tools) ✓ [" +
                              adb.string() + "]\n"))
      << block;
  // The background probe writes the real checks, not the quick facts.
  const auto s = settled_snapshot();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->tools.size(), 7u);
}

TEST_F(EnvBlockTask, QuickFactPathsThatAreNotUtf8AreShownAsText) {
  // The block goes into a JSON request: a tool folder named with stray bytes must not break it.
  const std::filesystem::path odd = box.root() / "tools-\xff";
  const auto flutter = testing::write_fake_tool(odd, "flutter", "exit 0");
  testing::ScopedEnv path("PATH", odd.string());
  const std::string block = environment_block({app.ctx().state, app.ctx().env_probe, app.ctx().runtime});
  EXPECT_TRUE(is_valid_utf8(block));
  // The byte that is not UTF-8 appears in its lossily decoded form, which keeps the block valid
  // text.
  EXPECT_TRUE(block.ends_with("- Flutter SDK ✓ [" + decode_utf8_lossy(flutter.string()) + "]\n")) << block;
  // Lets the background probe end before the fixture is torn down.
  settled_snapshot();
}

TEST_F(EnvBlockTask, FreshEmptySnapshotGivesNoBlockAndNoProbe) {
  // Stamped 100 s ago, so the snapshot is fresh.
  save_env_snapshot(app.ctx().state, EnvSnapshot{{}, platform::unix_now_secs() - 100});
  box.tool("flutter", "exit 0");  // quick facts are not consulted when a snapshot exists
  EXPECT_EQ(environment_block({app.ctx().state, app.ctx().env_probe, app.ctx().runtime}), "");
  const auto s = settled_snapshot();
  ASSERT_TRUE(s);
  // No probe ran, so the stored snapshot is still the empty one.
  EXPECT_TRUE(s->tools.empty());
}

TEST_F(EnvBlockTask, StaleSnapshotStillServesItsBlockAndIsReplaced) {
  save_env_snapshot(app.ctx().state,
                    EnvSnapshot{{{"Git", true, "git version 1", std::nullopt}}, platform::unix_now_secs() - 86401});
  // The stale snapshot's facts are still served for this task.
  EXPECT_TRUE(environment_block({app.ctx().state, app.ctx().env_probe, app.ctx().runtime}).ends_with("\n\n- Git ✓ — git version 1\n"));
  const auto s = settled_snapshot();
  ASSERT_TRUE(s);
  // Afterwards the background probe has replaced the snapshot with seven checks.
  EXPECT_EQ(s->tools.size(), 7u);
}

// The machine may have no Flutter, or another version, while the project pins its own with fvm.
TEST_F(EnvBlockTask, AFlutterThatTheProjectPinsWithFvmIsListedAfterTheMachinesTools) {
  save_env_snapshot(app.ctx().state, EnvSnapshot{{{"Flutter SDK", false, std::nullopt, std::nullopt}}, platform::unix_now_secs()});
  const std::filesystem::path project = box.root() / "app";
  const EnvRefresh env{app.ctx().state, app.ctx().env_probe, app.ctx().runtime};
  std::filesystem::create_directories(project / ".fvm");
  // A .fvm folder without its flutter_sdk link adds no line.
  EXPECT_TRUE(environment_block(env, project).ends_with("\n\n- Flutter SDK ✗ MISSING\n"));
  testing::write_file(box.home() / "fvm/versions/3.19.0/bin/flutter", "");
  std::filesystem::create_directory_symlink(box.home() / "fvm/versions/3.19.0", project / ".fvm/flutter_sdk");
  const std::string block = environment_block(env, project);
  // The pinned Flutter follows the snapshot's lines, with its path through the link, even though
  // the snapshot lists Flutter as missing.
  EXPECT_TRUE(block.ends_with("\n\n- Flutter SDK ✗ MISSING\n- Flutter SDK pinned by this project (fvm) ✓ [" +
                              (project / ".fvm/flutter_sdk/bin/flutter").string() + "]\n"))
      << block;
  settled_snapshot();
}

}  // namespace
}  // namespace zorv::toolchain
