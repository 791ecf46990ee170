#include "files/containment.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zorv::files {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// root/proj is the project; root/proj2 a sibling sharing its name's start; root/outside elsewhere.
class Containment : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(proj() / "a/b.txt", "b");
    write_file(dir_ / "proj2/x", "x");
    write_file(dir_ / "outside/secret", "s");
    fs::create_symlink(dir_ / "outside", proj() / "link_out");
    fs::create_symlink(proj() / "a", proj() / "link_in");
    fs::create_symlink(dir_ / "outside/not_yet", proj() / "dangling_out");
    fs::create_symlink(proj() / "a/not_yet", proj() / "dangling_in");
    fs::create_symlink("../../outside", proj() / "a/rel_out");
    fs::create_symlink("loop2", proj() / "loop1");
    fs::create_symlink("loop1", proj() / "loop2");
  }
  fs::path proj() const { return dir_ / "proj"; }
  TempDir dir_;
};

TEST_F(Containment, AttacksAreRefused) {
  const std::vector<std::string> attacks = {
      "..",
      "../other/x",
      "../proj2/x",
      "../proj2/new.txt",
      (dir_ / "outside/secret").string(),
      "/etc/passwd",
      "a/../../outside/secret",
      "new/../../x/f.txt",
      "new/../../../tmp/f.txt",
      "link_out",
      "link_out/secret",
      "link_out/new_file",
      "link_out/../proj2/x",
      "a/rel_out/secret",
      "dangling_out",
      "dangling_out/sub/f",
      "missing/../link_out/f",
      std::string("a.txt\0/../../x", 14),
  };
  for (const auto& attack : attacks) {
    auto r = resolve_project_path(proj(), attack);
    if (r) {
      ADD_FAILURE() << "escaped: " << attack << " -> " << *r;
      continue;
    }
    EXPECT_EQ(r.error().text, kPathEscapesRoot) << attack;
  }
}

TEST_F(Containment, PathsInsideResolveToTheJoinedPath) {
  struct Case {
    std::string path;
    fs::path expected;
  };
  const std::vector<Case> cases = {
      {"a/b.txt", proj() / "a/b.txt"},
      {"", proj()},
      {".", proj() / "."},
      {"a/../a/b.txt", proj() / "a/../a/b.txt"},
      {"new.txt", proj() / "new.txt"},
      {"new/dir/f.txt", proj() / "new/dir/f.txt"},
      {"link_in/b.txt", proj() / "link_in/b.txt"},
      {"dangling_in", proj() / "dangling_in"},
      {(proj() / "a/b.txt").string(), proj() / "a/b.txt"},
  };
  for (const auto& c : cases) {
    auto r = resolve_project_path(proj(), c.path);
    ASSERT_TRUE(r) << c.path << ": " << r.error().text;
    EXPECT_EQ(*r, c.expected) << c.path;
  }
}

TEST_F(Containment, LinkCyclesAndMissingRootAreErrorsNotEscapes) {
  auto loop = resolve_project_path(proj(), "loop1/f");
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().kind, AppError::Kind::Io);
  auto no_root = resolve_project_path(dir_ / "nope", "a");
  ASSERT_FALSE(no_root);
  EXPECT_EQ(no_root.error().kind, AppError::Kind::Io);
}

TEST(IsWithin, ComparesWholeComponents) {
  EXPECT_TRUE(is_within("/p", "/p"));
  EXPECT_TRUE(is_within("/p", "/p/x"));
  EXPECT_TRUE(is_within("/p/", "/p/x"));
  EXPECT_FALSE(is_within("/p", "/p2"));
  EXPECT_FALSE(is_within("/p", "/"));
  EXPECT_TRUE(is_within("/", "/anything"));
}

}  // namespace
}  // namespace zorv::files
