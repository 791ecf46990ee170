/*
 * Checks how project paths are resolved and contained. resolve_project_path turns a path, relative
 * or absolute within the project, into its canonical form with links followed;
 * resolve_project_entry does the same but keeps a final link as the link itself;
 * create_parent_folders makes the folders above a resolved path. A fixture builds links into and
 * out of the project, dangling links, a relative link out, a two-link cycle, and a sibling folder
 * sharing the start of the project's name. Table tests over EscapeSandbox then write through
 * fs_write and compare snapshots, showing that refused paths create nothing and allowed ones
 * create folders only inside.
 */
#include "files/containment.h"

#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "support/escape_sandbox.h"
#include "support/temp_dir.h"

namespace zorv::files {
namespace {

namespace fs = std::filesystem;
using testing::AppFixture;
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
    // Relative to proj/a, this climbs two levels to the sandbox and then into outside.
    fs::create_symlink("../../outside", proj() / "a/rel_out");
    // loop1 and loop2 point at each other, so following either never ends.
    fs::create_symlink("loop2", proj() / "loop1");
    fs::create_symlink("loop1", proj() / "loop2");
  }
  fs::path proj() const { return dir_ / "proj"; }
  TempDir dir_;
};

TEST_F(Containment, AttacksAreRefused) {
  // Paths that leave through .., an absolute path, a sibling sharing the project's prefix, a link
  // out, a dangling link out, folders that do not exist yet, or a name with a NUL byte inside. The
  // 14-byte constructor keeps the bytes after the NUL.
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
    // A path that resolves is reported together with where it led, and the loop moves on.
    if (r) {
      ADD_FAILURE() << "escaped: " << attack << " -> " << *r;
      continue;
    }
    EXPECT_EQ(r.error().text, kPathEscapesRoot) << attack;
  }
}

TEST_F(Containment, PathsInsideResolveToTheCanonicalPath) {
  struct Case {
    std::string path;
    fs::path expected;
  };
  // Empty, ., a trailing slash, redundant separators and an absolute path inside all give
  // canonical paths. Links inside are replaced by their targets, and parts that do not exist yet,
  // including those past a dangling link, are appended as they are.
  const std::vector<Case> cases = {
      {"a/b.txt", proj() / "a/b.txt"},
      {"", proj()},
      {".", proj()},
      {"a/", proj() / "a"},
      {"a/../a/b.txt", proj() / "a/b.txt"},
      {"new.txt", proj() / "new.txt"},
      {"new/dir/f.txt", proj() / "new/dir/f.txt"},
      {"link_in/b.txt", proj() / "a/b.txt"},
      {"link_in/new/f.txt", proj() / "a/new/f.txt"},
      {"dangling_in", proj() / "a/not_yet"},
      {"dangling_in/x", proj() / "a/not_yet/x"},
      {(proj() / "a/b.txt").string(), proj() / "a/b.txt"},
      {(dir_ / "proj/./a//b.txt").string(), proj() / "a/b.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = resolve_project_path(proj(), c.path);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(*r, c.expected);
  }
  // A root spelled another way, or reached through a link, resolves alike.
  fs::create_directory_symlink(proj(), dir_ / "proj_link");
  // The same result for a root given with ., with a .. step, through a folder link, or with a
  // trailing slash.
  for (const fs::path& root : {proj() / ".", proj() / "a/..", dir_ / "proj_link", fs::path(proj().string() + "/")}) {
    SCOPED_TRACE(root.string());
    auto r = resolve_project_path(root, "link_in/b.txt");
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(*r, proj() / "a/b.txt");
  }
}

TEST_F(Containment, AnEntryIsTheLinkItselfAfterTheSameCheck) {
  // A final link is returned as the link itself, while a link earlier in the path is still
  // followed, and a .. step is still collapsed.
  const std::pair<std::string, fs::path> cases[] = {
      {"link_in", proj() / "link_in"},
      {"dangling_in", proj() / "dangling_in"},
      {"link_in/b.txt", proj() / "a/b.txt"},
      {"a/b.txt", proj() / "a/b.txt"},
      {"a/..", proj()},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    auto r = resolve_project_entry(proj(), path);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(*r, expected);
  }
  // Links out and dangling links out are refused as entries too, even though the entry is the
  // link.
  for (const char* out : {"link_out", "dangling_out", "../proj2/x"})
    EXPECT_EQ(resolve_project_entry(proj(), out).error().text, kPathEscapesRoot) << out;
}

TEST_F(Containment, LinkCyclesAndMissingRootAreErrorsNotEscapes) {
  auto loop = resolve_project_path(proj(), "loop1/f");
  ASSERT_FALSE(loop);
  // A cycle is an Io error, not a refusal as an escape.
  EXPECT_EQ(loop.error().kind, AppError::Kind::Io);
  auto no_root = resolve_project_path(dir_ / "nope", "a");
  ASSERT_FALSE(no_root);
  EXPECT_EQ(no_root.error().kind, AppError::Kind::Io);
}

// Each path leaves the project at some step; resolving it, creating its folders and writing it
// through the file explorer leave every file and folder of the sandbox as they were.
TEST(ContainmentTable, EscapingPathsAreRefusedAndCreateNothing) {
  testing::EscapeSandbox box;
  // A snapshot of every file and folder in the sandbox, compared again after each path.
  const auto before = box.snapshot();
  AppFixture app;
  for (const auto& path : box.escaping_paths()) {
    SCOPED_TRACE(path);
    auto r = resolve_project_path(box.project(), path);
    ASSERT_FALSE(r) << *r;
    // Paths through the link cycle fail as Io errors; all others are refused as escapes.
    if (path.starts_with("loop1")) {
      EXPECT_EQ(r.error().kind, AppError::Kind::Io);
    } else {
      EXPECT_EQ(r.error(), AppError::message(std::string(kPathEscapesRoot)));
    }
    const Reply w = app.call("fs_write", {{"projectPath", box.project().string()}, {"path", path}, {"content", "x"}});
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(box.snapshot(), before);
  }
}

// What the sandbox holds outside the project.
std::vector<std::string> outside_project(const testing::EscapeSandbox& box) {
  std::vector<std::string> out;
  for (auto& entry : box.snapshot())
    if (!entry.starts_with("proj/")) out.push_back(entry);
  return out;
}

TEST(ContainmentTable, InsidePathsAreWrittenWithFoldersCreatedInsideOnly) {
  testing::EscapeSandbox box;
  // Everything outside the project, kept to show that the writes below added nothing there.
  const auto outside = outside_project(box);
  AppFixture app;
  for (const auto& path : testing::EscapeSandbox::inside_paths()) {
    SCOPED_TRACE(path);
    const Reply w = app.call("fs_write", {{"projectPath", box.project().string()}, {"path", path}, {"content", "x"}});
    EXPECT_TRUE(w.ok) << w.value.dump();
    // The written file is read back at its resolved place, which for paths through links is the
    // link's target.
    auto r = resolve_project_path(box.project(), path);
    ASSERT_TRUE(r);
    EXPECT_EQ(testing::read_file(*r), "x");
  }
  EXPECT_EQ(outside_project(box), outside);
  // Folders named in the paths were created inside the project.
  EXPECT_TRUE(fs::is_directory(box.project() / "new/dir"));
  EXPECT_TRUE(fs::is_directory(box.project() / "a/d"));
}

TEST(CreateParentFolders, OnlyBelowTheRootAndNeverThroughALink) {
  testing::EscapeSandbox box;
  auto target = resolve_project_path(box.project(), "n1/n2/f.txt");
  ASSERT_TRUE(target);
  // Creates n1 and n2 but not the file itself.
  ASSERT_TRUE(create_parent_folders(box.project(), *target));
  EXPECT_TRUE(fs::is_directory(box.project() / "n1/n2"));
  EXPECT_FALSE(fs::exists(box.project() / "n1/n2/f.txt"));
  // The root itself has nothing above it to create.
  EXPECT_TRUE(create_parent_folders(box.project(), box.project()));
  // A path that did not come from the check: a link in the way is an Io error, nothing is created.
  auto through_link = create_parent_folders(box.project(), box.project() / "link_out/x/f.txt");
  // link_out leads outside; the Io error comes before any folder is made there.
  ASSERT_FALSE(through_link);
  EXPECT_EQ(through_link.error().kind, AppError::Kind::Io);
  EXPECT_FALSE(fs::exists(box.root() / "outside/x"));
}

}  // namespace
}  // namespace zorv::files
