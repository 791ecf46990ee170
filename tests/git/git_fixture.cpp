/*
 * Sets up the git test environment. GitUser points HOME at a temporary folder holding a
 * .gitconfig, so only that file supplies the identity and defaults. The git, make_repo and
 * commit_file helpers drive the real git through run_git to build repositories. FakeGit instead
 * puts a shell script named git in a ToolSandbox. That script appends each run to runs.log and
 * reads patterns from failing.txt, both in the sandbox root, and take_runs and set_failing work
 * only through those two files.
 */
#include "git/git_fixture.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "git/runner.h"

namespace zorv::testing {

namespace fs = std::filesystem;

// Members are built in declaration order, so dir_ exists before home_ reads its path. The entries
// given std::nullopt are the machine's XDG and identity variables, which are kept out of the way.
GitUser::GitUser()
    : home_("HOME", dir_.path().string()),
      no_system_("GIT_CONFIG_NOSYSTEM", "1"),
      xdg_("XDG_CONFIG_HOME", std::nullopt),
      author_("GIT_AUTHOR_NAME", std::nullopt),
      author_email_("GIT_AUTHOR_EMAIL", std::nullopt),
      committer_("GIT_COMMITTER_NAME", std::nullopt),
      committer_email_("GIT_COMMITTER_EMAIL", std::nullopt) {
  // Tests rely on defaultBranch = main when they check out or expect "main". The advice and pull
  // settings keep git's output and pull behaviour the same on any machine.
  write_file(dir_ / ".gitconfig",
             "[user]\n\tname = Test User\n\temail = test@example.com\n[init]\n\tdefaultBranch = main\n"
             "[advice]\n\tdetachedHead = false\n[pull]\n\trebase = false\n");
}

std::string git(const fs::path& repo, const std::vector<std::string>& args) {
  auto out = zorv::git::run_git(repo, args);
  // EXPECT rather than ASSERT: a failed command is recorded, the helper still returns an empty
  // string, and the test goes on.
  EXPECT_TRUE(out.has_value()) << "git " << join(args, " ") << ": " << out.error().text;
  return out ? *out : std::string{};
}

void make_repo(const fs::path& repo, const std::vector<std::pair<std::string, std::string>>& files) {
  fs::create_directories(repo);
  // Everything is committed with add -A, so a files list that adds nothing leaves commit with
  // nothing to record, and that fails the test.
  git(repo, {"init", "-q"});
  for (const auto& [name, content] : files) write_file(repo / name, content);
  git(repo, {"add", "-A"});
  git(repo, {"commit", "-q", "-m", "initial"});
}

void commit_file(const fs::path& repo, std::string_view name, std::string_view content, std::string_view message) {
  write_file(repo / name, content);
  git(repo, {"add", "-A"});
  git(repo, {"commit", "-q", "-m", std::string(message)});
}

FakeGit::FakeGit(std::string_view body) {
  const auto log = (sandbox_.root() / "runs.log").string();
  const auto failing = (sandbox_.root() / "failing.txt").string();
  // failing.txt is created empty so the script's read loop always has a file, even before
  // set_failing is called.
  write_file(failing, "");
  // The script first joins its arguments into $args, so the failing patterns and the body match
  // the same text. Each argument is logged in brackets, so a run of git add -- 'a b' logs the line
  // [add][--][a b], keeping blanks inside arguments visible.
  sandbox_.tool("git", "args=\"$*\"\n"
                       "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" + log + "'\n"
                       "echo >> '" + log + "'\n"
                       "while IFS= read -r pattern; do\n"
                       "  case \"$args\" in $pattern) exit 1;; esac\n"
                       "done < '" + failing + "'\n" + std::string(body));
}

std::vector<std::string> FakeGit::take_runs() {
  const auto log = sandbox_.root() / "runs.log";
  const auto text = read_file(log);
  std::vector<std::string> runs;
  for (auto line : split_lines(text)) runs.emplace_back(line);
  // Truncating the log means the next take_runs sees only the runs made after this call.
  write_file(log, "");
  return runs;
}

// Replaces the whole list; an empty vector removes every failing pattern.
void FakeGit::set_failing(const std::vector<std::string>& patterns) {
  std::string text;
  for (const auto& p : patterns) text += p + "\n";
  write_file(sandbox_.root() / "failing.txt", text);
}

}  // namespace zorv::testing
