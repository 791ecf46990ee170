#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <vector>

#include "base/resources.h"
#include "base/template.h"
#include "store/settings.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "toolchain/snapshot.h"
#include "support/task_fixture.h"
#include "vault/vault.h"
#include "worker/prompt.h"
#include "test_paths.h"

namespace zorv::worker {
namespace {

using testing::TaskFixture;
using testing::TempDir;
using testing::write_file;

const std::filesystem::path kGolden = std::filesystem::path(ZORV_SOURCE_DIR) / "tests/worker/golden/system_prompt.txt";

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  for (auto pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
  return s;
}

// A fresh snapshot: the prompt then starts no background toolchain probe.
void store_fresh_snapshot(TaskFixture& app) {
  toolchain::save_env_snapshot(
      app.state(), {.tools = {{"Git", true, "git version 2.39.5", "/usr/bin/git"}, {"Java JDK", false, {}, {}}},
                        .captured_at = platform::unix_now_secs()});
}

// A small Flutter project: every section whose source exists on this machine-independent path.
void write_fixture_project(const std::filesystem::path& root) {
  write_file(root / "pubspec.yaml",
             "name: demo\nenvironment:\n  sdk: \">=3.2.0 <4.0.0\"\ndependencies:\n  flutter:\n    sdk: flutter\n"
             "  flutter_riverpod: ^2.4.0\n  go_router: ^13.0.0\n");
  write_file(root / "analysis_options.yaml", "include: package:flutter_lints/flutter.yaml\n");
  write_file(root / "lib/main.dart", "void main() {}\n");
  std::filesystem::create_directories(root / "lib/features/login");
  std::filesystem::create_directories(root / ".git");
}

// The full prompt of a plan-mode task, with the project path written as <PROJECT> and its folder name as <ROOT>. Set
// ZORV_UPDATE_GOLDEN=1 to rewrite the golden file after an intended change, then review its diff.
TEST(SystemPrompt, GoldenFullPrompt) {
  TaskFixture app;
  TempDir project;
  write_fixture_project(project.path());
  ASSERT_TRUE(put_setting(app.state(), "vcs.auto", "true").has_value());
  store_fresh_snapshot(app);
  auto& vault = app.vault();
  ASSERT_TRUE(vault::vault_setup(app.state(), vault, "1234"));
  ASSERT_TRUE(vault::vault_store_secret(app.state(), vault, "STRIPE_KEY", "s3cret-1", "", project.path().string()));
  ASSERT_TRUE(vault::vault_store_secret(app.state(), vault, "API_TOKEN", "s3cret-2", "", std::nullopt));
  const auto prompt = build_system_prompt(app.services(), project.path().string(), "Add a login screen",
                                          PromptOptions{.in_house = false, .plan_mode = true});
  const auto normalised = replace_all(replace_all(prompt, project.path().string(), "<PROJECT>"),
                                      project.path().filename().string(), "<ROOT>");
  if (std::getenv("ZORV_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(kGolden.parent_path());
    std::ofstream(kGolden, std::ios::binary) << normalised;
  }
  EXPECT_EQ(normalised, testing::read_file(kGolden));
}

TEST(SystemPrompt, IdentityFollowsInHouseFlagAndNamesThePlatform) {
  TaskFixture app;
  store_fresh_snapshot(app);
  TempDir project;
  const auto generic = build_system_prompt(app.services(), project.path().string(), "hi", {});
  const auto branded = build_system_prompt(app.services(), project.path().string(), "hi", {.in_house = true});
  EXPECT_TRUE(generic.starts_with("You are an expert AI coding agent"));
  EXPECT_NE(generic.find("You are NOT \"Zorv-K2\""), std::string::npos);
  EXPECT_TRUE(branded.starts_with("You are Zorv-K2, an AI coding agent by Halvane Solutions"));
  for (const auto* p : {&generic, &branded}) {
    EXPECT_NE(p->find(std::string("You are running on ") + std::string(platform_name()) + ".\n"), std::string::npos);
  }
  EXPECT_EQ(platform_name(), "Linux");
  // Without a blueprint the rules section follows the identity directly.
  EXPECT_NE(generic.find("identity.\n\n====\n\nENVIRONMENT SETUP (toolchain)\n"), std::string::npos);
  // An empty folder has no map and no Flutter facts: the environment follows the tool-use text.
  EXPECT_NE(generic.find("then conclude with attempt_completion.\n\n====\n\nKNOWN ENVIRONMENT"), std::string::npos);
  EXPECT_EQ(generic.find("PLAN MODE"), std::string::npos);
}

// The project's blueprint stands right after the identity, trimmed; a blank one or one the project
// does not hold (a link out of it) adds nothing.
TEST(SystemPrompt, BlueprintFollowsTheIdentity) {
  TaskFixture app;
  store_fresh_snapshot(app);
  TempDir outside;
  write_file(outside / "id_rsa", "-----BEGIN PRIVATE KEY-----\n");
  const std::string identity = fill_template(resource_text("worker/identity_generic.txt"), {platform_name()});
  const std::string rules = "\n\n====\n\nENVIRONMENT SETUP (toolchain)\n";
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& zorv)> make;
    std::string section;
  };
  const Case cases[] = {
      {"surrounding blank lines are trimmed",
       [](const auto& z) { write_file(z / "blueprint.md", "\n\n# App — Blueprint\n## Overview\n\n"); },
       "\n\n====\n\nPROJECT BLUEPRINT (AUTHORITATIVE)\n\nThe following blueprint defines this project's "
       "architecture, tech stack, directory structure and conventions. You MUST follow it on every step. Place new "
       "files in the directories it specifies, use the stack and patterns it defines, and never contradict it. If a "
       "task conflicts with the blueprint, prefer the blueprint and note the conflict.\n\n<blueprint>\n"
       "# App — Blueprint\n## Overview\n</blueprint>\n"},
      {"only blank lines", [](const auto& z) { write_file(z / "blueprint.md", "\n \n\t\n"); }, ""},
      {"a link out of the project",
       [&](const auto& z) {
         std::filesystem::create_directories(z);
         std::filesystem::create_symlink(outside / "id_rsa", z / "blueprint.md");
       },
       ""},
      {"no file", [](const auto&) {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir project;
    c.make(project / ".zorv");
    const auto prompt = build_system_prompt(app.services(), project.path().string(), "t", {});
    EXPECT_TRUE(prompt.starts_with(identity + c.section + rules)) << prompt.substr(0, 1200);
  }
}

// The Linux platform text stands in for the Windows one: same blank line before its title, same
// bullets in the same order, and the Linux ways of installing each tool.
TEST(SystemPrompt, LinuxPlatformTextMirrorsTheWindowsOne) {
  const auto lines_of = [](std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos <= text.size();) {
      const auto end = std::min(text.find('\n', pos), text.size());
      lines.emplace_back(text.substr(pos, end - pos));
      pos = end + 1;
    }
    return lines;
  };
  const auto windows = lines_of(resource_text("worker/platform_windows.txt"));
  const auto linux_text = resource_text("worker/platform_linux.txt");
  const auto linux_lines = lines_of(linux_text);
  ASSERT_EQ(linux_lines.size(), windows.size());
  const std::vector<std::pair<std::string_view, std::string_view>> openings = {
      {"", ""},
      {"WINDOWS specifics (cmd.exe is the shell):", "LINUX specifics ({} is the shell):"},
      {"- Prefer winget", "- Prefer apt-get"},
      {"- Flutter: ", "- Flutter: "},
      {"- Node.js (React Native): ", "- Node.js (React Native): "},
      {"- Git: ", "- Git: `sudo apt-get install -y git`"},
      {"- Java JDK 17 (Android): ", "- Java JDK 17 (Android): `sudo apt-get install -y openjdk-17-jdk`"},
      {"- Android SDK: install via Android Studio (", "- Android SDK: install via Android Studio ("},
      {"- iOS is NOT possible on Windows", "- iOS is NOT possible on Linux"},
      {"", ""},
  };
  ASSERT_EQ(openings.size(), windows.size());
  for (std::size_t i = 0; i < openings.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(windows[i].starts_with(openings[i].first)) << windows[i];
    EXPECT_TRUE(linux_lines[i].starts_with(openings[i].second)) << linux_lines[i];
    EXPECT_EQ(windows[i].empty(), linux_lines[i].empty());
  }
  for (const auto* part : {"`sudo apt-get install -y nodejs npm`", "the official Linux install",
                           "set ANDROID_HOME to ~/Android/Sdk", "iOS builds require macOS"}) {
    EXPECT_NE(linux_text.find(part), std::string_view::npos) << part;
  }

  // In the prompt the slot names the shell the command runner uses.
  TaskFixture app;
  store_fresh_snapshot(app);
  TempDir project;
  const auto prompt = build_system_prompt(app.services(), project.path().string(), "t", {});
  const auto title = "\n\nLINUX specifics (" + std::string(platform::command_interpreter().program) + " is the shell):\n";
  EXPECT_NE(prompt.find(title), std::string::npos);
}

TEST(SystemPrompt, VersionControlNeedsExactlyTrueAndARepository) {
  TaskFixture app;
  store_fresh_snapshot(app);
  TempDir repo, plain;
  std::filesystem::create_directories(repo / ".git");
  const auto has_section = [&](const TempDir& project) {
    const auto p = build_system_prompt(app.services(), project.path().string(), "t", {});
    return p.find("\n\n====\n\nVERSION CONTROL (auto-manage ON)\n") != std::string::npos;
  };
  EXPECT_FALSE(has_section(repo));  // not set
  for (const auto* v : {"TRUE", " true", "true ", "1"}) {
    ASSERT_TRUE(put_setting(app.state(), "vcs.auto", v).has_value());
    EXPECT_FALSE(has_section(repo)) << v;
  }
  ASSERT_TRUE(put_setting(app.state(), "vcs.auto", "true").has_value());
  EXPECT_TRUE(has_section(repo));
  EXPECT_FALSE(has_section(plain));
}

TEST(SystemPrompt, SecurityVaultListsVisibleNamesLastLockedOrNot) {
  TaskFixture app;
  store_fresh_snapshot(app);
  TempDir project;
  const std::string path = project.path().string();
  auto& state = app.state();
  auto& vault = app.vault();
  const auto prompt = [&] { return build_system_prompt(app.services(), path, "t", {.plan_mode = true}); };
  const std::string title = "\n\n====\n\nSECURITY VAULT\n";
  EXPECT_EQ(prompt().find(title), std::string::npos);  // no vault at all

  ASSERT_TRUE(vault::vault_setup(state, vault, "1234"));
  ASSERT_TRUE(vault::vault_store_secret(state, vault, "ELSEWHERE", "other-project-value", "", "/another/project"));
  EXPECT_EQ(prompt().find(title), std::string::npos);  // only another project's entry

  ASSERT_TRUE(vault::vault_store_secret(state, vault, "token", "value-1-never-listed", "label-never-listed", std::nullopt));
  ASSERT_TRUE(vault::vault_store_secret(state, vault, "TOKEN", "value-2-never-listed", "", std::nullopt));
  ASSERT_TRUE(vault::vault_store_secret(state, vault, "TOKEN", "value-3-never-listed", "", path));
  ASSERT_TRUE(vault::vault_store_secret(state, vault, "DB_URL", "value-4-never-listed", "", path));
  vault::vault_lock(vault);
  const std::string section = title + "\n" +
                              "The user stored credentials securely. Use them WITHOUT seeing real values by writing the "
                              "placeholder {{vault:NAME}} wherever the secret belongs (in .env files or shell commands). "
                              "Zorv substitutes the real value locally at execution time — it never appears in this "
                              "chat. NEVER ask the user to paste a secret in plain text; tell them to add it to the "
                              "Vault. Available credentials:\n"
                              "- {{vault:DB_URL}}\n- {{vault:TOKEN}}\n- {{vault:token}}\n";  // TOKEN: the project's
  const auto locked = prompt();
  EXPECT_TRUE(locked.ends_with(section)) << locked.substr(locked.size() - std::min<std::size_t>(locked.size(), 600));
  EXPECT_LT(locked.find("PLAN MODE IS ACTIVE"), locked.find(title));
  EXPECT_EQ(locked.find("never-listed"), std::string::npos);

  ASSERT_TRUE(vault::vault_unlock(state, vault, "1234"));
  EXPECT_TRUE(prompt().ends_with(section));

  // A failed read counts as no entries.
  {
    auto db = lock_db(state);
    ASSERT_TRUE(db && (*db)->exec("ALTER TABLE vault RENAME TO vault_moved"));
  }
  EXPECT_EQ(prompt().find(title), std::string::npos);
}

TEST(SystemPrompt, InitialMessagesWrapTheTaskUntrimmed) {
  const auto messages = initial_messages("SYS", "  fix it \n");
  EXPECT_EQ(messages.dump(),
            R"([{"role":"system","content":"SYS"},{"role":"user","content":"<task>\n  fix it \n\n</task>"}])");
}

}  // namespace
}  // namespace zorv::worker
