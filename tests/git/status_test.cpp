// git_status and git_diff: the readers of git's output as tables, and the whole record and diff text
// of real repositories.
#include "git/status.h"

#include <gtest/gtest.h>

#include "git/git_fixture.h"
#include "git/runner.h"
#include "support/app_fixture.h"

namespace zorv::git {
namespace {

namespace fs = std::filesystem;
using testing::commit_file;
using testing::GitUser;
using testing::make_repo;
using testing::TempDir;
using testing::write_file;

// Exactly two fields split by whitespace give the two numbers, and a no-break space counts as
// whitespace. A field that overflows 32 bits, carries a sign other than one +, or is not a number
// becomes 0 on its own. Any other field count gives both zeros.
TEST(ParseDistance, TwoNumbersBehindThenAheadElseZeros) {
  struct Case {
    std::string output;
    Distance want;
  };
  const std::vector<Case> cases = {
      {"3\t5\n", {3, 5}},
      {"  3   5  ", {3, 5}},
      {"+3 +5", {3, 5}},
      {"0\t0\n", {0, 0}},
      {"4294967295 1", {4294967295u, 1}},
      {"4294967296 7", {0, 7}},  // overflow: that value alone is 0
      {"x 7", {0, 7}},
      {"7 -1", {7, 0}},
      {"++7 +", {0, 0}},
      {"3\xC2\xA0" "5", {3, 5}},  // a no-break space separates too
      {"3", {0, 0}},
      {"3 5 8", {0, 0}},
      {"", {0, 0}},
      {" \n", {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(parse_distance(c.output), c.want);
  }
}

TEST(ParsePorcelain, EachLineOfThreeBytesOrMoreGivesOneEntry) {
  struct Case {
    std::string line;
    std::string path, status;
    bool staged;
  };
  const std::vector<Case> cases = {
      {"?? new.txt", "new.txt", "untracked", false},
      {" M lib/a.dart", "lib/a.dart", "modified", false},
      {"M  lib/a.dart", "lib/a.dart", "modified", true},
      {"MM both.txt", "both.txt", "modified", true},
      {"AM added.txt", "added.txt", "added", true},
      {" D gone.txt", "gone.txt", "deleted", false},
      {"D  gone.txt", "gone.txt", "deleted", true},
      {"R  old.txt -> new.txt", "old.txt -> new.txt", "renamed", true},
      {"C  a -> b", "a -> b", "copied", true},
      {"UU conflict.txt", "conflict.txt", "conflicted", true},
      {"T  type.txt", "type.txt", "modified", true},
      {" T type.txt", "type.txt", "modified", false},
      {"!! ignored", "ignored", "modified", true},
      {"?M odd", "odd", "modified", false},
      {"?? \"a b.txt\"", "\"a b.txt\"", "untracked", false},
      {"   ", "", "modified", false},
      {"A  x\r", "x", "added", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The "\n" makes each case a full line; the \r case shows that a carriage return before the
    // break is stripped.
    const auto files = parse_porcelain(c.line + "\n");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, c.path);
    EXPECT_EQ(files[0].status, c.status);
    EXPECT_EQ(files[0].staged, c.staged);
  }
  // Lines under three bytes are skipped; order and the last line without a break are kept.
  const auto files = parse_porcelain("M\n??\n\nA  first\r\n M second");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].path, "first");
  EXPECT_EQ(files[1].path, "second");
}

// Lines split on \x1f and need exactly five fields, so h2 with six and h3 with four are dropped.
// h4's empty message still counts as a field. The message keeps its trailing space.
TEST(ParseLogAndBranches, FiveFieldsOnlyAndTrimmedBranchNames) {
  const auto commits = parse_log(
      "h1\x1fs1\x1f" "subject with spaces \x1f" "Ann\x1f" "2 hours ago\n"
      "h2\x1fs2\x1fsix\x1f" "fields\x1f" "Bob\x1fnow\n"
      "h3\x1fs3\x1f" "four\x1f" "Cy\n"
      "h4\x1fs4\x1f\x1f" "Di\x1f" "1 day ago");
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_EQ(Json(commits[0]), Json::parse(R"({"hash":"h1","short":"s1","message":"subject with spaces ",)"
                                          R"("author":"Ann","date":"2 hours ago"})"));
  EXPECT_EQ(commits[1].message, "");
  EXPECT_EQ(commits[1].date, "1 day ago");

  // Each name is trimmed, and lines that are empty or blank are dropped.
  EXPECT_EQ(parse_branches("main\n  feature/x \n\n \nrelease\n"),
            (std::vector<std::string>{"main", "feature/x", "release"}));
}

// The dump is compared as text, so the key order from is_repo to clean is part of what is checked.
// A folder that is not a repository gives empty lists, zeros, a null remote_url and clean true.
TEST(GitStatus, EmptyRecordInKeyOrderWithoutARepositoryOrWithoutGit) {
  const std::string empty_fields =
      R"("branch":"","remote_url":null,"ahead":0,"behind":0,"files":[],"branches":[],"recent":[],"clean":true})";
  TempDir dir;
  {
    testing::AppFixture app;
    const auto r = app.call("git_status", {{"projectPath", dir.path().string()}});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value.dump(), R"({"is_repo":false,)" + empty_fields);
  }
  // With no git at all, a `.git` entry still makes a repository whose every other field is empty.
  testing::ToolSandbox no_git;
  testing::AppFixture app;
  // The same folder now has a .git entry. is_git_repo counts it without asking git, so is_repo
  // turns true while every git query fails and stays empty.
  fs::create_directories(dir / ".git");
  const auto r = app.call("git_status", {{"projectPath", dir.path().string()}});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value.dump(), R"({"is_repo":true,)" + empty_fields);
}

// The merge of side into main stops on conflict.txt first. Then every other kind of change is made
// on top of it, so one status call sees all of them together.
TEST(GitStatus, WholeRecordOfARepositoryWithEveryKindOfChange) {
  GitUser user;
  TempDir dir;
  const auto p = dir / "p";
  make_repo(p, {{"modified.txt", "1\n"},
                {"both.txt", "1\n"},
                {"deleted.txt", "1\n"},
                {"old name.txt", "rename me\n"},
                {"conflict.txt", "base\n"}});
  testing::git(p, {"checkout", "-q", "-b", "side"});
  commit_file(p, "conflict.txt", "side\n", "side change");
  testing::git(p, {"checkout", "-q", "main"});
  commit_file(p, "conflict.txt", "main\n", "main change");
  ASSERT_FALSE(run_git(p, {"merge", "side"}).has_value());  // leaves conflict.txt unmerged

  write_file(p / "modified.txt", "2\n");
  write_file(p / "both.txt", "2\n");
  testing::git(p, {"add", "both.txt"});
  // both.txt is staged at "2" and then changed again, which gives the pair MM and so staged
  // modified.
  write_file(p / "both.txt", "3\n");
  fs::remove(p / "deleted.txt");
  testing::git(p, {"mv", "old name.txt", "new name.txt"});
  write_file(p / "added.txt", "a\n");
  testing::git(p, {"add", "added.txt"});
  // The non-ASCII name makes git quote the path with octal escapes, and the files list keeps it
  // that way.
  write_file(p / "untracked café.txt", "u\n");

  testing::AppFixture app;
  const auto r = app.call("git_status", {{"projectPath", p.string()}});
  ASSERT_TRUE(r.ok);
  const Json& s = r.value;
  EXPECT_EQ(s["is_repo"], true);
  EXPECT_EQ(s["branch"], "main");
  EXPECT_EQ(s["remote_url"], nullptr);
  EXPECT_EQ(s["ahead"], 0);
  EXPECT_EQ(s["behind"], 0);
  EXPECT_EQ(s["clean"], false);
  EXPECT_EQ(s["branches"], Json::parse(R"(["main","side"])"));
  // The entries follow git's path order. The rename and the untracked path keep git's quoting
  // rather than being decoded.
  const Json want_files = Json::parse(R"([
    {"path":"added.txt","status":"added","staged":true},
    {"path":"both.txt","status":"modified","staged":true},
    {"path":"conflict.txt","status":"conflicted","staged":true},
    {"path":"deleted.txt","status":"deleted","staged":false},
    {"path":"modified.txt","status":"modified","staged":false},
    {"path":"\"old name.txt\" -> \"new name.txt\"","status":"renamed","staged":true},
    {"path":"\"untracked caf\\303\\251.txt\"","status":"untracked","staged":false}
  ])");
  EXPECT_EQ(s["files"], want_files);
  // The failed merge made no commit and side's commit is not on main, so only main's two commits
  // appear, newest first.
  ASSERT_EQ(s["recent"].size(), 2u);
  EXPECT_EQ(s["recent"][0]["message"], "main change");
  EXPECT_EQ(s["recent"][0]["author"], "Test User");
  // hash is the full 40-character id, and short is a prefix of it.
  EXPECT_EQ(s["recent"][0]["hash"].get<std::string>().size(), 40u);
  EXPECT_TRUE(s["recent"][0]["hash"].get<std::string>().starts_with(s["recent"][0]["short"].get<std::string>()));
  EXPECT_EQ(s["recent"][1]["message"], "initial");
}

TEST(GitStatus, DistanceToTheUpstreamAndTheRemote) {
  GitUser user;
  TempDir dir;
  const auto origin = dir / "origin.git";
  fs::create_directories(origin);
  testing::git(origin, {"init", "-q", "--bare"});
  make_repo(dir / "p");
  const auto p = dir / "p";
  testing::git(p, {"remote", "add", "origin", origin.string()});
  // -u sets origin/main as main's upstream, which the distance is measured against.
  testing::git(p, {"push", "-q", "-u", "origin", "main"});
  // Three commits reach origin from a second clone; five stay local.
  testing::git(dir.path(), {"clone", "-q", origin.string(), "other"});
  for (int i = 0; i < 3; ++i) commit_file(dir / "other", "theirs.txt", std::to_string(i), "theirs");
  testing::git(dir / "other", {"push", "-q"});
  for (int i = 0; i < 5; ++i) commit_file(p, "ours.txt", std::to_string(i), "ours");
  // After the fetch, origin/main has three commits that main lacks, while main has five that
  // origin lacks.
  testing::git(p, {"fetch", "-q"});

  const auto s = git_status(p);
  EXPECT_EQ(s.behind, 3u);
  EXPECT_EQ(s.ahead, 5u);
  EXPECT_EQ(s.remote_url, origin.string());
  EXPECT_TRUE(s.clean);
  // Six: initial plus the five local commits; the three fetched commits are not in HEAD's history.
  EXPECT_EQ(s.recent.size(), 6u);

  // A branch without an upstream: no distance.
  testing::git(p, {"checkout", "-q", "-b", "local-only"});
  // local-only has no upstream, so both distances are zero even though its commits are still five
  // ahead of origin/main.
  const auto l = git_status(p);
  EXPECT_EQ(l.branch, "local-only");
  EXPECT_EQ(l.ahead, 0u);
  EXPECT_EQ(l.behind, 0u);
}

TEST(GitStatus, RecentIsAtMostTwentyNewestFirst) {
  GitUser user;
  TempDir dir;
  make_repo(dir / "p");
  // With initial there are 23 commits. The newest 20 run from "commit 22" down to "commit 3", so
  // "commit 1", "commit 2" and initial are cut.
  for (int i = 1; i <= 22; ++i) commit_file(dir / "p", "f.txt", std::to_string(i), "commit " + std::to_string(i));
  const auto s = git_status(dir / "p");
  ASSERT_EQ(s.recent.size(), 20u);
  EXPECT_EQ(s.recent.front().message, "commit 22");
  EXPECT_EQ(s.recent.back().message, "commit 3");
}

// The staged section always comes first, and its diff is followed by an extra "\n". The unstaged
// section is added as git prints it. A path with no change, a missing path and a path outside the
// repository all give "(no diff)".
TEST(GitDiff, StagedSectionFirstThenUnstagedElseNoDiff) {
  GitUser user;
  TempDir dir;
  const auto p = dir / "p";
  make_repo(p, {{"a.txt", "one\n"}, {"b.txt", "one\n"}, {"c.txt", "one\n"}, {"d e.txt", "one\n"}});
  write_file(p / "a.txt", "two\n");  // unstaged only
  write_file(p / "b.txt", "two\n");  // staged only
  testing::git(p, {"add", "b.txt"});
  write_file(p / "c.txt", "two\n");  // both
  testing::git(p, {"add", "c.txt"});
  write_file(p / "c.txt", "three\n");
  write_file(p / "d e.txt", "two\n");

  const auto unstaged_a = testing::git(p, {"diff", "--", "a.txt"});
  const auto staged_b = testing::git(p, {"diff", "--cached", "--", "b.txt"});
  const auto staged_c = testing::git(p, {"diff", "--cached", "--", "c.txt"});
  const auto unstaged_c = testing::git(p, {"diff", "--", "c.txt"});
  const auto unstaged_de = testing::git(p, {"diff", "--", "d e.txt"});
  // Because the diff ends in a newline, the extra "\n" after a staged section leaves a blank line
  // before whatever follows.
  ASSERT_TRUE(unstaged_a.ends_with("\n"));

  struct Case {
    std::string path, want;
  };
  const std::vector<Case> cases = {
      {"a.txt", "# unstaged\n" + unstaged_a},
      {"b.txt", "# staged\n" + staged_b + "\n"},
      {"c.txt", "# staged\n" + staged_c + "\n# unstaged\n" + unstaged_c},
      {"\"d e.txt\"", "# unstaged\n" + unstaged_de},  // as the status list quotes it
      {"README.md", "(no diff)"},
      {"missing.txt", "(no diff)"},
      {"../outside.txt", "(no diff)"},
  };
  testing::AppFixture app;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto r = app.call("git_diff", {{"projectPath", p.string()}, {"path", c.path}});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value, c.want);
  }
  // Not a repository, or no folder at all: still no failure.
  for (const auto& project : {dir / "nowhere", dir.path()}) {
    const auto r = app.call("git_diff", {{"projectPath", project.string()}, {"path", "a.txt"}});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value, "(no diff)");
  }
}

// Only the old name has a blank, so git quotes only that half of the listed path. git_diff reads
// both names back from that path, and the staged section shows a single rename rather than a
// deletion and an addition.
TEST(GitDiff, ARenameShowsBothNamesAsOneRename) {
  GitUser user;
  TempDir dir;
  const auto p = dir / "p";
  make_repo(p, {{"old name.txt", "same\ncontent\nhere\n"}});
  testing::git(p, {"mv", "old name.txt", "new.txt"});
  const auto listed = git_status(p).files.at(0).path;
  ASSERT_EQ(listed, "\"old name.txt\" -> new.txt");
  const auto diff = git_diff(p, listed);
  EXPECT_TRUE(diff.starts_with("# staged\n")) << diff;
  EXPECT_NE(diff.find("rename from old name.txt\nrename to new.txt"), std::string::npos) << diff;
}

}  // namespace
}  // namespace zorv::git
