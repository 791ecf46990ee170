// run_git and is_git_repo against real git in temp folders.
#include <gtest/gtest.h>

#include "git/runner.h"
#include "support/temp_dir.h"

namespace zorv::git {
namespace {

using testing::TempDir;
using testing::write_file;

void must(const Result<std::string>& r) { ASSERT_TRUE(r.has_value()) << r.error().text; }

TEST(RunGit, SuccessGivesUntrimmedStdoutAndArgumentsStayWhole) {
  TempDir dir;
  must(run_git(dir.path(), {"init", "-q"}));
  // A branch name with a blank is one argument: git refuses it as a name, not as two arguments.
  const auto bad = run_git(dir.path(), {"checkout", "-b", "two words"});
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().text.find("two words"), std::string::npos);
  EXPECT_EQ(bad.error().kind, AppError::Kind::Message);

  const auto out = run_git(dir.path(), {"rev-parse", "--is-inside-work-tree"});
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, "true\n");
}

TEST(RunGit, FailureTextIsStderrTrimmedElseStdoutElseEmpty) {
  TempDir dir;
  must(run_git(dir.path(), {"init", "-q"}));
  // Unknown revision: git writes the reason on stderr.
  const auto e = run_git(dir.path(), {"rev-parse", "--verify", "nope"});
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error().text, "fatal: Needed a single revision");

  // A failing alias writes only to stdout: that text, trimmed, is the message.
  must(run_git(dir.path(), {"config", "alias.out", "!echo '  only stdout  '; exit 3"}));
  const auto o = run_git(dir.path(), {"out"});
  ASSERT_FALSE(o.has_value());
  EXPECT_EQ(o.error().text, "only stdout");

  must(run_git(dir.path(), {"config", "alias.quiet", "!exit 4"}));
  const auto q = run_git(dir.path(), {"quiet"});
  ASSERT_FALSE(q.has_value());
  EXPECT_EQ(q.error().text, "");
}

TEST(RunGit, StartFailureNamesGit) {
  TempDir dir;
  const auto r = run_git(dir / "missing-folder", {"status"});
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().text.starts_with("git not found / failed: ")) << r.error().text;
}

TEST(IsGitRepo, EntryWorkTreeAndPlainFolder) {
  TempDir dir;
  EXPECT_FALSE(is_git_repo(dir.path()));

  // A `.git` file counts without git being asked (git itself would reject this one).
  write_file(dir / "linked/.git", "gitdir: /nowhere\n");
  EXPECT_TRUE(is_git_repo(dir / "linked"));

  std::filesystem::create_directories(dir / "repo/lib/src");
  must(run_git(dir / "repo", {"init", "-q"}));
  EXPECT_TRUE(is_git_repo(dir / "repo"));
  // A subfolder has no `.git` entry of its own: git answers for it.
  EXPECT_TRUE(is_git_repo(dir / "repo/lib/src"));
  EXPECT_FALSE(is_git_repo(dir / "missing"));
}

}  // namespace
}  // namespace zorv::git
