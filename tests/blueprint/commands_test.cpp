// The blueprint's commands through the real dispatcher: the file's reads and writes and their guards,
// the settings a generation resolves, its argument checks, and new project folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "blueprint/generate.h"
#include "store/settings.h"
#include "support/app_fixture.h"
#include "support/fake_provider.h"
#include "support/fake_tools.h"

namespace zorv::blueprint {
namespace {

namespace fs = std::filesystem;
using testing::AppFixture;
using testing::TempDir;
using testing::write_file;

Json io_error(std::string_view text) { return Json{{"message", "io error: " + std::string(text)}}; }

TEST(BlueprintCommands, GetAndSave) {
  AppFixture app;
  TempDir root;
  const std::string project = (root / "new/app").string();
  Reply r = app.call("blueprint_get", {{"projectPath", project}});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, nullptr);

  // A project folder that does not exist yet is created with its .zorv folder.
  r = app.call("blueprint_save", {{"projectPath", project}, {"content", "\n# App\n\n"}});
  ASSERT_TRUE(r.ok) << r.value.dump();
  EXPECT_EQ(r.value, nullptr);
  r = app.call("blueprint_get", {{"projectPath", project}});
  EXPECT_EQ(r.value, "\n# App\n\n");  // returned as stored, blank lines and all
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root / "new/app/.zorv")) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"blueprint.md"});  // no temporary file left behind

  r = app.call("blueprint_save", {{"projectPath", project}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.value, "invalid args `content` for command `blueprint_save`: command blueprint_save missing required key content");
}

// What is no regular file of the project reads as no blueprint, and the program never opens a pipe
// (the read would wait for a writer) or follows a link out of the project.
TEST(BlueprintCommands, OnlyRegularFilesOfTheProjectAreRead) {
  AppFixture app;
  TempDir outside;
  write_file(outside / "id_rsa", "-----BEGIN PRIVATE KEY-----\n");
  struct Case {
    const char* name;
    std::function<void(const fs::path& zorv)> make;
    Reply reply;
  };
  const Case cases[] = {
      {"a folder", [](const fs::path& z) { fs::create_directories(z / "blueprint.md"); }, Reply::resolve(nullptr)},
      {"a pipe", [](const fs::path& z) { ASSERT_EQ(::mkfifo((z / "blueprint.md").c_str(), 0600), 0); },
       Reply::resolve(nullptr)},
      {"a link out of the project",
       [&](const fs::path& z) { fs::create_symlink(outside / "id_rsa", z / "blueprint.md"); }, Reply::resolve(nullptr)},
      {"a linked .zorv out of the project",
       [&](const fs::path& z) {
         fs::remove(z);
         fs::copy_file(outside / "id_rsa", outside / "blueprint.md");
         fs::create_directory_symlink(outside.path(), z);
       },
       Reply::resolve(nullptr)},
      {"a link inside the project",
       [](const fs::path& z) {
         write_file(z / "../docs/bp.md", "# Linked");
         fs::create_symlink("../docs/bp.md", z / "blueprint.md");
       },
       Reply::resolve("# Linked")},
      {"not UTF-8", [](const fs::path& z) { write_file(z / "blueprint.md", "caf\xE9"); },
       Reply::reject(io_error("stream did not contain valid UTF-8"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir project;
    fs::create_directories(project / ".zorv");
    c.make(project / ".zorv");
    const Reply r = app.call("blueprint_get", {{"projectPath", project.path().string()}});
    EXPECT_EQ(r.ok, c.reply.ok);
    EXPECT_EQ(r.value, c.reply.value);
  }
}

TEST(BlueprintCommands, SavesNeverGoThroughLinks) {
  AppFixture app;
  TempDir outside;
  write_file(outside / "target.md", "untouched");

  TempDir linked_file;
  fs::create_directories(linked_file / ".zorv");
  fs::create_symlink(outside / "target.md", linked_file / ".zorv/blueprint.md");
  Reply r = app.call("blueprint_save", {{"projectPath", linked_file.path().string()}, {"content", "# Evil"}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.value, io_error("refusing to write the blueprint: " + (linked_file / ".zorv/blueprint.md").string() +
                              " is a link"));

  TempDir linked_folder;
  fs::create_directory_symlink(outside.path(), linked_folder / ".zorv");
  r = app.call("blueprint_save", {{"projectPath", linked_folder.path().string()}, {"content", "# Evil"}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.value, io_error("refusing to write the blueprint: " + (linked_folder / ".zorv").string() + " is a link"));

  EXPECT_EQ(testing::read_file(outside / "target.md"), "untouched");
  EXPECT_FALSE(fs::exists(outside / "blueprint.md"));
}

TEST(BlueprintCommands, GenerationSettings) {
  AppFixture app;
  auto& state = app.ctx().state;
  const Deployment d = testing::test_deployment();
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;
    model::ProviderSettings expected;
  };
  const Case cases[] = {
      {"the blueprint's own model wins",
       {{"ai.api_key", "k"}, {"ai.base_url", "https://b.example"}, {"ai.model", "m"}, {"ai.model.blueprint", "bp"}},
       {"k", "https://b.example", "bp"}},
      {"blank values are not set",
       {{"ai.api_key", " "}, {"ai.base_url", ""}, {"ai.model", " m "}, {"ai.model.blueprint", "\t"}},
       {d.default_provider_key, d.default_provider_base_url, " m "}},
      {"nothing set",
       {{"ai.api_key", ""}, {"ai.base_url", ""}, {"ai.model", ""}, {"ai.model.blueprint", ""}},
       {d.default_provider_key, d.default_provider_base_url, "deepseek-chat"}},
      {"the in-house model goes to the default provider",
       {{"ai.api_key", "k"}, {"ai.base_url", "https://b.example"}, {"ai.model", "m"}, {"ai.model.blueprint", "zorv-k2"}},
       {d.default_provider_key, d.default_provider_base_url, "deepseek-reasoner"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [key, value] : c.settings) ASSERT_TRUE(put_setting(state, key, value));
    auto s = resolve_blueprint_settings(state, d);
    ASSERT_TRUE(s) << s.error().text;
    EXPECT_EQ(s->api_key, c.expected.api_key);
    EXPECT_EQ(s->base_url, c.expected.base_url);
    EXPECT_EQ(s->model, c.expected.model);
  }
}

TEST(BlueprintCommands, GenerateRepliesNullThenStreams) {
  AppFixture app;
  testing::FakeProvider fake;
  fake.push(testing::openai_stream({"# Bp"}));
  auto& state = app.ctx().state;
  ASSERT_TRUE(put_setting(state, "ai.base_url", fake.base_url()));
  ASSERT_TRUE(put_setting(state, "ai.api_key", "sk-test"));
  ASSERT_TRUE(put_setting(state, "ai.model.blueprint", "bp-model"));
  TempDir project;
  Reply r = app.call("blueprint_generate",
                     {{"request", {{"project_path", project.path().string()}, {"mode", "guided"}, {"extra", 1}}}});
  ASSERT_TRUE(r.ok) << r.value.dump();
  EXPECT_EQ(r.value, nullptr);
  ASSERT_TRUE(app.sink().wait_for([](const auto& evs) { return !evs.empty() && evs.back().payload["type"] == "done"; }));
  EXPECT_EQ(testing::read_file(project / ".zorv/blueprint.md"), "# Bp");
  EXPECT_EQ(fake.requests().at(0).json()["model"], "bp-model");
}

TEST(BlueprintCommands, GenerateRefusalsStartNothing) {
  AppFixture app;
  Reply r = app.call("blueprint_generate", {{"request", {{"project_path", "/p"}}}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.value, "invalid args `request` for command `blueprint_generate`: missing field `mode`");
  r = app.call("blueprint_generate", {{"request", {{"project_path", "/p"}, {"mode", "quick"}, {"answers", {{"a", 1}}}}}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.value, "invalid args `request` for command `blueprint_generate`: invalid type: integer `1`, expected a string");

  testing::poison_db_lock(app.ctx().state);
  r = app.call("blueprint_generate", {{"request", {{"project_path", "/p"}, {"mode", "quick"}}}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.value, Json({{"message", "db lock poisoned"}}));
  EXPECT_TRUE(app.ctx().runtime.wait_idle(std::chrono::seconds(10)));
  EXPECT_TRUE(app.sink().named(kBlueprintEventName).empty());
}

TEST(ScaffoldProject, NewFolders) {
  testing::ToolSandbox sandbox;  // HOME is an empty temp folder
  AppFixture app;
  TempDir parent;
  fs::create_directories(parent / "taken");
  write_file(parent / "file", "");
  fs::create_symlink(parent / "nowhere", parent / "dangling");
  const std::string p = parent.path().string();
  struct Case {
    Json args;
    std::string folder;  // the reply and the folder created; empty for a failure
    std::string message;
  };
  const Case cases[] = {
      {{{"parentDir", p}, {"name", "My App!"}}, p + "/My_App_", ""},
      {{{"parentDir", p}, {"name", "  café-2 "}}, p + "/café-2", ""},
      {{{"parentDir", p}, {"name", "a/b"}}, p + "/a_b", ""},
      {{{"parentDir", p}, {"name", "Ünïcode名前٣"}}, p + "/Ünïcode名前٣", ""},
      {{{"parentDir", p + "/more/levels"}, {"name", "deep"}}, p + "/more/levels/deep", ""},
      {{{"parentDir", p}, {"name", "   "}}, "", "Project name is empty"},
      {{{"parentDir", p}, {"name", ""}}, "", "Project name is empty"},
      {{{"parentDir", p}, {"name", "taken"}}, "", "Folder already exists: " + p + "/taken"},
      {{{"parentDir", p}, {"name", "file"}}, "", "Folder already exists: " + p + "/file"},
      {{{"parentDir", p}, {"name", "dangling"}}, "", "Folder already exists: " + p + "/dangling"},
      {{{"parentDir", "   "}, {"name", "x"}}, (sandbox.home() / "ZorvProjects/x").string(), ""},
      {{{"name", "y"}}, (sandbox.home() / "ZorvProjects/y").string(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const Reply r = app.call("scaffold_project", c.args);
    if (c.folder.empty()) {
      ASSERT_FALSE(r.ok);
      EXPECT_EQ(r.value, Json({{"message", c.message}}));
      continue;
    }
    ASSERT_TRUE(r.ok) << r.value.dump();
    EXPECT_EQ(r.value, c.folder);
    EXPECT_TRUE(fs::is_directory(fs::path(c.folder) / ".zorv"));
    EXPECT_TRUE(fs::is_empty(fs::path(c.folder) / ".zorv"));
  }
  EXPECT_FALSE(fs::exists(parent / "taken/.zorv"));
  EXPECT_FALSE(fs::exists(parent / "nowhere"));  // the dangling link's target was not created

  // A usual projects folder in the home folder is preferred to a new one.
  fs::create_directories(sandbox.home() / "Projects");
  const Reply r = app.call("scaffold_project", {{"parentDir", ""}, {"name", "z"}});
  EXPECT_EQ(r.value, (sandbox.home() / "Projects/z").string());
}

}  // namespace
}  // namespace zorv::blueprint
