// The backend file on a real disk: whole replacement, the folders made on the way, links and other
// non-files refused on both sides, and the two synchronous commands over it.
#include "backend/backend_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/app_fixture.h"
#include "support/temp_dir.h"

namespace zorv::backend {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(BackendFile, SaveCreatesTheFoldersAndReplacesTheWholeText) {
  TempDir root;
  const fs::path project = root / "new/app";
  EXPECT_EQ(backend_summary_path(project.string()), (project / ".zorv/backend.json").string());

  ASSERT_TRUE(backend_save(project.string(), R"({"summary":"a long first version","endpoints":[]})"));
  ASSERT_TRUE(backend_save(project.string(), "not json at all"));
  EXPECT_EQ(read_file(project / ".zorv/backend.json"), "not json at all");
  EXPECT_EQ(read_backend_summary(project.string()), "not json at all");
  // Nothing left beside it: the write went through a temporary file renamed over the old one.
  EXPECT_EQ(std::distance(fs::directory_iterator(project / ".zorv"), fs::directory_iterator()), 1);

  ASSERT_TRUE(backend_save(project.string(), ""));
  EXPECT_EQ(read_backend_summary(project.string()), "");
}

TEST(BackendFile, ReadsOnlyARegularUtf8FileInsideTheProject) {
  TempDir outside;
  write_file(outside / "id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----");
  struct Case {
    std::string name;
    std::function<void(const fs::path& project)> make;
    std::optional<std::string> read;
  };
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, std::nullopt},
      {"regular", [](const fs::path& p) { write_file(p / ".zorv/backend.json", "{}"); }, "{}"},
      {"not UTF-8", [](const fs::path& p) { write_file(p / ".zorv/backend.json", "{\"a\":\"\xFF\"}"); }, std::nullopt},
      {"a folder", [](const fs::path& p) { fs::create_directories(p / ".zorv/backend.json"); }, std::nullopt},
      {"a FIFO",
       [](const fs::path& p) {
         fs::create_directories(p / ".zorv");
         ASSERT_EQ(::mkfifo((p / ".zorv/backend.json").c_str(), 0600), 0);
       },
       std::nullopt},
      {"a link out of the project",
       [&](const fs::path& p) {
         fs::create_directories(p / ".zorv");
         fs::create_symlink(outside / "id_rsa", p / ".zorv/backend.json");
       },
       std::nullopt},
      {"a linked .zorv out of the project",
       [&](const fs::path& p) {
         write_file(outside / "zorv/backend.json", "{\"outside\":1}");
         fs::create_directory_symlink(outside / "zorv", p / ".zorv");
       },
       std::nullopt},
      {"a link inside the project",
       [](const fs::path& p) {
         write_file(p / "api/backend.json", "{\"inside\":1}");
         fs::create_directories(p / ".zorv");
         fs::create_symlink(p / "api/backend.json", p / ".zorv/backend.json");
       },
       "{\"inside\":1}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir project;
    c.make(project.path());
    EXPECT_EQ(read_backend_summary(project.path().string()), c.read);
  }
}

TEST(BackendFile, SaveRefusesLinksAndLeavesTheirTargetsAlone) {
  TempDir outside;
  write_file(outside / "victim.json", "keep");

  TempDir linked_folder;
  fs::create_directory_symlink(outside.path(), linked_folder / ".zorv");
  auto r = backend_save(linked_folder.path().string(), "{}");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("is a link"), std::string::npos) << r.error().text;
  EXPECT_FALSE(fs::exists(outside / "backend.json"));

  TempDir linked_file;
  fs::create_directories(linked_file / ".zorv");
  fs::create_symlink(outside / "victim.json", linked_file / ".zorv/backend.json");
  r = backend_save(linked_file.path().string(), "{}");
  ASSERT_FALSE(r);
  EXPECT_EQ(read_file(outside / "victim.json"), "keep");

  // .zorv is a file: the system's own text, and nothing written.
  TempDir blocked;
  write_file(blocked / ".zorv", "a file");
  r = backend_save(blocked.path().string(), "{}");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Not a directory (os error 20)");
  EXPECT_EQ(read_file(blocked / ".zorv"), "a file");
}

TEST(BackendFile, SaveAndLoadCommands) {
  testing::AppFixture app;
  TempDir root;
  const std::string project = (root / "app").string();

  Reply r = app.call("backend_load", {{"projectPath", project}});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value, nullptr);

  r = app.call("backend_save", {{"projectPath", project}, {"data", "{\"summary\":\"Shop\"}"}});
  ASSERT_TRUE(r.ok) << r.value.dump();
  EXPECT_EQ(r.value, nullptr);
  r = app.call("backend_load", {{"projectPath", project}});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value, "{\"summary\":\"Shop\"}");

  // A failure is a plain string, not an error object.
  write_file(root / "blocked/.zorv", "");
  r = app.call("backend_save", {{"projectPath", (root / "blocked").string()}, {"data", "{}"}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.value, "Not a directory (os error 20)");

  r = app.call("backend_load", Json::object());
  EXPECT_FALSE(r.ok);
}

}  // namespace
}  // namespace zorv::backend
