#pragma once
// Real repositories for the git tests: a user whose HOME holds an identity, repositories built with
// the real git, and a fake git on PATH that records the arguments of every run.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_tools.h"
#include "support/temp_dir.h"

namespace zorv::testing {

// HOME is a temp folder whose .gitconfig names a user and the branch "main"; the system config and
// identity variables of the machine running the tests are out of the way. Declare it before any
// AppFixture.
class GitUser {
 public:
  GitUser();
  std::filesystem::path home() const { return dir_.path(); }

 private:
  TempDir dir_;
  ScopedEnv home_, no_system_, xdg_, author_, author_email_, committer_, committer_email_;
};

// Runs the real git in `repo` and returns its standard output; a failure fails the test.
std::string git(const std::filesystem::path& repo, const std::vector<std::string>& args);

// A repository with `files` (name, content) committed as "initial"; its folders are created.
void make_repo(const std::filesystem::path& repo,
               const std::vector<std::pair<std::string, std::string>>& files = {{"README.md", "hello\n"}});

// Writes (or overwrites) a file and commits everything as `message`.
void commit_file(const std::filesystem::path& repo, std::string_view name, std::string_view content,
                 std::string_view message);

// A machine whose only git is a shell script: it appends each run's arguments to a log as one line
// "[arg][arg]…", exits 1 when the run's arguments joined by spaces match a pattern of `failing()`
// (one sh pattern a line), and then runs `body`, which sees the joined arguments as $args.
class FakeGit {
 public:
  explicit FakeGit(std::string_view body = "");
  // The logged runs, oldest first; clears the log.
  std::vector<std::string> take_runs();
  void set_failing(const std::vector<std::string>& patterns);
  const ToolSandbox& sandbox() const { return sandbox_; }

 private:
  ToolSandbox sandbox_;
};

}  // namespace zorv::testing
