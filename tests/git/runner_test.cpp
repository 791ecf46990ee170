// run_git and is_git_repo against real git in temp folders.
#include <gtest/gtest.h>

#include "git/git_fixture.h"
#include "git/runner.h"
#include "support/temp_dir.h"

namespace zorv::git {
namespace {

using testing::FakeGit;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// An ASSERT inside a helper returns only from must itself: the failure is recorded, but the
// calling test keeps running.
void must(const Result<std::string>& r) { ASSERT_TRUE(r.has_value()) << r.error().text; }

TEST(RunGit, SuccessGivesUntrimmedStdoutAndArgumentsStayWhole) {
  TempDir dir;
  must(run_git(dir.path(), {"init", "-q"}));
  // A branch name with a blank is one argument: git refuses it as a name, not as two arguments.
  const auto bad = run_git(dir.path(), {"checkout", "-b", "two words"});
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().text.find("two words"), std::string::npos);
  // A refusal by git itself is a Message error, not a start failure.
  EXPECT_EQ(bad.error().kind, AppError::Kind::Message);

  const auto out = run_git(dir.path(), {"rev-parse", "--is-inside-work-tree"});
  ASSERT_TRUE(out.has_value());
  // The trailing newline shows that stdout comes back untrimmed on success, unlike the failure
  // text below.
  EXPECT_EQ(*out, "true\n");
}

TEST(RunGit, FailureTextIsStderrTrimmedElseStdoutElseEmpty) {
  TempDir dir;
  must(run_git(dir.path(), {"init", "-q"}));
  // Unknown revision: git writes the reason on stderr.
  const auto e = run_git(dir.path(), {"rev-parse", "--verify", "nope"});
  ASSERT_FALSE(e.has_value());
  // git's stderr ends with a newline, and it is gone here, so failure text is trimmed.
  EXPECT_EQ(e.error().text, "fatal: Needed a single revision");

  // A failing alias writes only to stdout: that text, trimmed, is the message.
  must(run_git(dir.path(), {"config", "alias.out", "!echo '  only stdout  '; exit 3"}));
  const auto o = run_git(dir.path(), {"out"});
  ASSERT_FALSE(o.has_value());
  // The alias echoes padded text and then exits 3 with nothing on stderr. The padding is removed,
  // so the stdout fallback is trimmed too.
  EXPECT_EQ(o.error().text, "only stdout");

  must(run_git(dir.path(), {"config", "alias.quiet", "!exit 4"}));
  const auto q = run_git(dir.path(), {"quiet"});
  ASSERT_FALSE(q.has_value());
  EXPECT_EQ(q.error().text, "");
}

TEST(RunGit, StartFailureNamesGit) {
  TempDir dir;
  // The working folder does not exist, so git cannot be started there and the text carries the
  // start-failure prefix instead of a git message.
  const auto r = run_git(dir / "missing-folder", {"status"});
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().text.starts_with("git not found / failed: ")) << r.error().text;
}

TEST(IsGitRepo, EntryWorkTreeAndPlainFolder) {
  TempDir dir;
  EXPECT_FALSE(is_git_repo(dir.path()));

  // A `.git` file counts without git being asked (git itself would reject this one).
  write_file(dir / "linked/.git", "gitdir: /nowhere\n");
  // The gitdir target does not exist, so true here can only come from the entry itself.
  EXPECT_TRUE(is_git_repo(dir / "linked"));

  std::filesystem::create_directories(dir / "repo/lib/src");
  must(run_git(dir / "repo", {"init", "-q"}));
  EXPECT_TRUE(is_git_repo(dir / "repo"));
  // A subfolder has no `.git` entry of its own: git answers for it.
  EXPECT_TRUE(is_git_repo(dir / "repo/lib/src"));
  // A folder that does not exist gives false, not an error.
  EXPECT_FALSE(is_git_repo(dir / "missing"));
}


// The NUL byte sits inside a path argument, makes up the whole argument, or sits inside the
// project path. Each is refused with kNulArgument before anything starts. The fake git on PATH
// shows at the end that it never ran.
TEST(RunGit, ANulByteInAnArgumentOrTheProjectPathRunsNothing) {
  FakeGit fake;
  TempDir dir;
  // The explicit length 3 keeps the NUL; a plain literal would end at it. Likewise 11 below counts
  // the NUL plus "/elsewhere".
  const std::string with_nul("a\0b", 3);
  for (const auto& [project, args] : std::vector<std::pair<std::filesystem::path, std::vector<std::string>>>{
           {dir.path(), {"add", "--", with_nul}},
           {dir.path(), {with_nul}},
           {dir.path().string() + std::string("\0/elsewhere", 11), {"init"}},
       }) {
    SCOPED_TRACE(args.front());
    const auto r = run_git(project, args);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text, kNulArgument);
    EXPECT_EQ(r.error().kind, AppError::Kind::Message);
  }
  // A missing folder: git fails to start.
  const std::string missing = (dir / "missing").string();
  EXPECT_EQ(run_git(missing, {"status"}).error(),
            AppError::message(std::string(kStartFailurePrefix) + missing + ": " + os_error_text(ENOENT)));
  // No case reached the script: the NUL cases are refused, and the missing folder fails before
  // anything runs.
  EXPECT_TRUE(fake.take_runs().empty());
}

// What git sees of its surroundings, written by the fake git of each run to env.txt beside its folder.
constexpr std::string_view kEnvProbe =
    "{ echo \"prompt=${GIT_TERMINAL_PROMPT-unset}\"; echo \"literal=${GIT_LITERAL_PATHSPECS-unset}\";"
    " echo \"locks=${GIT_OPTIONAL_LOCKS-unset}\"; echo \"ssh=${GIT_SSH_COMMAND-unset}\";"
    " echo \"dir=${GIT_DIR-unset} work_tree=${GIT_WORK_TREE-unset} index=${GIT_INDEX_FILE-unset}\";"
    " echo \"stdin=$(/usr/bin/readlink /proc/$$/fd/0)\";"
    " if [ \"$(/usr/bin/cut -d' ' -f6 /proc/$$/stat)\" = $$ ]; then echo session=own; else echo session=shared; fi;"
    " } > \"${0%/*}/../env.txt\"\n"
    "case \"$args\" in 'config --get core.sshCommand') [ -n \"$CONFIGURED_SSH\" ] && echo \"$CONFIGURED_SSH\" && exit 0; "
    "exit 1;; esac\n";

// The inherited GIT_DIR, GIT_WORK_TREE and GIT_INDEX_FILE point at another folder, yet the probe
// reports them unset for every kind, with stdin on /dev/null and a session of its own. ReadOnly
// adds GIT_OPTIONAL_LOCKS=0. Transfer prefixes the two http low-speed options and sets the
// keep-alive ssh command. It skips that command when the user's GIT_SSH_COMMAND is set, and leaves
// GIT_SSH_COMMAND unset when the config lookup returns a command.
TEST(RunGit, EveryRunHasNoTerminalLiteralPathsAndNoInheritedRepository) {
  FakeGit fake{kEnvProbe};
  TempDir dir;
  ScopedEnv git_dir("GIT_DIR", (dir / "other/.git").string());
  ScopedEnv work_tree("GIT_WORK_TREE", (dir / "other").string());
  ScopedEnv index("GIT_INDEX_FILE", (dir / "other/index").string());
  ScopedEnv user_ssh("GIT_SSH_COMMAND", std::nullopt);
  // The machine's own ssh variables are removed so they cannot change the expected ssh line; each
  // case sets its own.
  ScopedEnv user_ssh_program("GIT_SSH", std::nullopt);
  const std::string common = "prompt=0\nliteral=1\n";
  const std::string no_repo = "dir=unset work_tree=unset index=unset\nstdin=/dev/null\nsession=own\n";
  const std::string keep_alive = "ssh -o ServerAliveInterval=15 -o ServerAliveCountMax=4";
  struct Case {
    std::string name;
    RunKind kind;
    std::optional<std::string> user_ssh, configured_ssh;
    std::vector<std::string> runs;
    std::string env;
  };
  const std::vector<Case> cases = {
      {"plain", RunKind::Plain, {}, {}, {"[add][--][f]"}, common + "locks=unset\nssh=unset\n" + no_repo},
      {"read-only", RunKind::ReadOnly, {}, {}, {"[add][--][f]"}, common + "locks=0\nssh=unset\n" + no_repo},
      {"transfer", RunKind::Transfer, {}, {},
       {"[config][--get][core.sshCommand]", "[-c][http.lowSpeedLimit=1][-c][http.lowSpeedTime=60][add][--][f]"},
       common + "locks=unset\nssh=" + keep_alive + "\n" + no_repo},
      {"transfer, user's GIT_SSH_COMMAND", RunKind::Transfer, "my-ssh -i key", {},
       {"[-c][http.lowSpeedLimit=1][-c][http.lowSpeedTime=60][add][--][f]"},
       common + "locks=unset\nssh=my-ssh -i key\n" + no_repo},
      {"transfer, configured core.sshCommand", RunKind::Transfer, {}, "ssh -i work_key",
       {"[config][--get][core.sshCommand]", "[-c][http.lowSpeedLimit=1][-c][http.lowSpeedTime=60][add][--][f]"},
       common + "locks=unset\nssh=unset\n" + no_repo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv ssh("GIT_SSH_COMMAND", c.user_ssh);
    // Only the probe script reads CONFIGURED_SSH. It prints it for config --get core.sshCommand,
    // or exits 1 when it is empty, as a real lookup does when the key is missing.
    ScopedEnv configured("CONFIGURED_SSH", c.configured_ssh);
    ASSERT_TRUE(run_git(dir.path(), {"add", "--", "f"}, c.kind).has_value());
    EXPECT_EQ(fake.take_runs(), c.runs);
    // Every run rewrites env.txt, so after a Transfer run it holds what the final add saw, not the
    // config lookup.
    EXPECT_EQ(testing::read_file(fake.sandbox().root() / "env.txt"), c.env);
  }
}

// The same check with the real git. Even with the three variables aimed at other, status and add
// in project act on project, and other's status stays unchanged.
TEST(RunGit, AnInheritedRepositoryVariableHasNoEffect) {
  testing::GitUser user;
  TempDir dir;
  testing::make_repo(dir / "project");
  testing::make_repo(dir / "other");
  write_file(dir / "project/only-here.txt", "x");
  write_file(dir / "other/only-there.txt", "x");
  ScopedEnv git_dir("GIT_DIR", (dir / "other/.git").string());
  ScopedEnv work_tree("GIT_WORK_TREE", (dir / "other").string());
  ScopedEnv index("GIT_INDEX_FILE", (dir / "other/.git/index").string());
  const auto status = run_git(dir / "project", {"status", "--porcelain"});
  ASSERT_TRUE(status.has_value()) << status.error().text;
  EXPECT_EQ(*status, "?? only-here.txt\n");
  ASSERT_TRUE(run_git(dir / "project", {"add", "--", "only-here.txt"}).has_value());
  // Only project's index gained the file; the next line shows other's index is untouched.
  EXPECT_EQ(*run_git(dir / "project", {"status", "--porcelain"}), "A  only-here.txt\n");
  EXPECT_EQ(*run_git(dir / "other", {"status", "--porcelain"}), "?? only-there.txt\n");
}

}  // namespace
}  // namespace zorv::git
