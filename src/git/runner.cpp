#include "git/runner.h"

#include <array>
#include <limits>

#include "base/utf8.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace zorv::git {

namespace {

// What `git rev-parse --local-env-vars` lists: each would point git at another repository, index or
// object store than the project's.
constexpr std::array<std::string_view, 16> kRepositoryVariables = {
    "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_CONFIG",       "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT",
    "GIT_OBJECT_DIRECTORY",             "GIT_DIR",          "GIT_WORK_TREE",         "GIT_IMPLICIT_WORK_TREE",
    "GIT_GRAFT_FILE",                   "GIT_INDEX_FILE",   "GIT_NO_REPLACE_OBJECTS", "GIT_REPLACE_REF_BASE",
    "GIT_PREFIX",                       "GIT_INTERNAL_SUPER_PREFIX", "GIT_SHALLOW_FILE", "GIT_COMMON_DIR",
};

constexpr std::string_view kSshKeepAlive = "ssh -o ServerAliveInterval=15 -o ServerAliveCountMax=4";

bool holds_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// An ssh command the user chose wins over our keep-alive default. GIT_SSH_COMMAND would outrank a
// configured core.sshCommand, so that one is asked for first.
bool user_chose_ssh_command(const std::filesystem::path& project) {
  if (platform::env_var("GIT_SSH_COMMAND") || platform::env_var("GIT_SSH")) return true;
  const auto configured = run_git_output(project, {"config", "--get", "core.sshCommand"}, RunKind::ReadOnly);
  return configured && configured->success();
}

platform::ProcessSpec git_spec(const std::filesystem::path& project, const std::vector<std::string>& args,
                               RunKind kind) {
  platform::ProcessSpec spec;
  spec.argv.reserve(args.size() + 5);
  spec.argv.emplace_back("git");
  if (kind == RunKind::Transfer)
    spec.argv.insert(spec.argv.end(), {"-c", "http.lowSpeedLimit=1", "-c", "http.lowSpeedTime=60"});
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.cwd = project;
  spec.new_session = true;
  for (auto name : kRepositoryVariables) spec.env.push_back({std::string(name), std::nullopt});
  spec.env.push_back({"GIT_TERMINAL_PROMPT", "0"});
  spec.env.push_back({"GIT_LITERAL_PATHSPECS", "1"});
  if (kind == RunKind::ReadOnly) spec.env.push_back({"GIT_OPTIONAL_LOCKS", "0"});
  if (kind == RunKind::Transfer && !user_chose_ssh_command(project))
    spec.env.push_back({"GIT_SSH_COMMAND", std::string(kSshKeepAlive)});
  return spec;
}

}  // namespace

Result<GitOutput> run_git_output(const std::filesystem::path& project, const std::vector<std::string>& args,
                                 RunKind kind) {
  // The system would cut such a text at the NUL and run git on something else, or in another folder.
  if (holds_nul(project.native())) return fail(std::string(kNulArgument));
  for (const auto& a : args)
    if (holds_nul(a)) return fail(std::string(kNulArgument));

  platform::RunOptions options;
  // Callers rely on the whole output (diffs, logs, status lists): keep everything.
  options.head_bytes = std::numeric_limits<std::size_t>::max();
  options.tail_bytes = 0;
  auto out = platform::run_process(git_spec(project, args, kind), options);
  if (!out) return fail(std::string(kStartFailurePrefix) + out.error().text);
  GitOutput result;
  result.exit_code = out->status.exited() ? out->status.code : -1;
  result.out = std::move(out->stdout_text);
  result.err = std::move(out->stderr_text);
  return result;
}

Result<std::string> run_git(const std::filesystem::path& project, const std::vector<std::string>& args,
                            RunKind kind) {
  auto out = run_git_output(project, args, kind);
  if (!out) return std::unexpected(std::move(out.error()));
  if (out->success()) return std::move(out->out);
  auto message = trim_white_space(out->err);
  if (message.empty()) message = trim_white_space(out->out);
  return fail(std::string(message));
}

std::filesystem::path work_tree_top(const std::filesystem::path& project) {
  // "../" steps rather than the top's own name: a folder name git printed could have lost bytes
  // that are not UTF-8.
  const auto out = run_git(project, {"rev-parse", "--show-cdup"}, RunKind::ReadOnly);
  if (!out) return project;
  const auto up = trim_white_space(*out);
  if (up.empty()) return project;
  return project / std::string(up);
}

bool is_git_repo(const std::filesystem::path& project) {
  if (holds_nul(project.native())) return false;
  // Links followed; a `.git` file (linked work tree, submodule) counts too.
  if (platform::file_info(project / ".git")) return true;
  return run_git(project, {"rev-parse", "--is-inside-work-tree"}, RunKind::ReadOnly).has_value();
}

}  // namespace zorv::git
