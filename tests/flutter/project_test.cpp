/*
 * Checks is_flutter_project under both Pubspec rules on folders whose pubspec.yaml is a file, a
 * folder, a dangling link, a pipe or a link to a file, or is missing.
 */
#include "flutter/project.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zorv::flutter {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// What counts as a pubspec.yaml differs by rule; what counts as the project folder does not.
TEST(FlutterProject, APubspecCountsAsTheRuleSays) {
  TempDir dir;
  write_file(dir / "app/pubspec.yaml", "name: app\n");
  fs::create_directories(dir / "folder_pubspec/pubspec.yaml");
  fs::create_directories(dir / "dangling");
  fs::create_symlink(dir / "nowhere", dir / "dangling/pubspec.yaml");
  fs::create_directories(dir / "pipe");
  // A FIFO is an entry but not a regular file.
  ASSERT_EQ(::mkfifo((dir / "pipe/pubspec.yaml").c_str(), 0600), 0);
  fs::create_directories(dir / "linked");
  fs::create_symlink(dir / "app/pubspec.yaml", dir / "linked/pubspec.yaml");
  fs::create_directories(dir / "empty");
  // A link to the project folder itself counts as the project under both rules.
  fs::create_directory_symlink(dir / "app", dir / "app_link");
  const std::string app = (dir / "app").string();
  // AnyEntry accepts any entry named pubspec.yaml, even a folder or a dangling link, while
  // RegularFile wants a regular file once links are followed. A path to the pubspec itself, a path
  // with an embedded NUL and the empty path are no project under either rule.
  const struct {
    std::string path;
    bool any_entry, regular_file;
  } cases[] = {
      {app, true, true},
      {(dir / "app_link").string(), true, true},
      {(dir / "linked").string(), true, true},
      {(dir / "folder_pubspec").string(), true, false},
      {(dir / "dangling").string(), true, false},
      {(dir / "pipe").string(), true, false},
      {(dir / "empty").string(), false, false},
      {(dir / "missing").string(), false, false},
      {app + "/pubspec.yaml", false, false},
      {app + std::string("\0/x", 3), false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_flutter_project(c.path, Pubspec::AnyEntry), c.any_entry);
    EXPECT_EQ(is_flutter_project(c.path, Pubspec::RegularFile), c.regular_file);
  }
}

}  // namespace
}  // namespace zorv::flutter
