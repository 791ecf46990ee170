#include "git/runner.h"

#include <limits>

#include "platform/process.h"
#include "base/utf8.h"

namespace zorv::git {

Result<std::string> run_git(const std::filesystem::path& project, const std::vector<std::string>& args) {
  platform::ProcessSpec spec;
  spec.argv.reserve(args.size() + 1);
  spec.argv.emplace_back("git");
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.cwd = project;
  platform::RunOptions options;
  // Callers rely on the whole output (diffs, logs): keep everything.
  options.head_bytes = std::numeric_limits<std::size_t>::max();
  options.tail_bytes = 0;
  auto out = platform::run_process(spec, options);
  if (!out) return fail("git not found / failed: " + out.error().text);
  if (out->success()) return std::move(out->stdout_text);
  auto message = trim_white_space(out->stderr_text);
  if (message.empty()) message = trim_white_space(out->stdout_text);
  return fail(std::string(message));
}

bool is_git_repo(const std::filesystem::path& project) {
  std::error_code ec;
  // status() follows links; a `.git` file (linked work tree, submodule) counts too.
  if (std::filesystem::exists(std::filesystem::status(project / ".git", ec))) return true;
  return run_git(project, {"rev-parse", "--is-inside-work-tree"}).has_value();
}

}  // namespace zorv::git
