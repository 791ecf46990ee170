#include "git/actions.h"

#include <vector>

#include "base/utf8.h"
#include "files/containment.h"
#include "git/panel_path.h"
#include "git/runner.h"
#include "platform/unlink.h"

namespace zorv::git {

namespace {

Status run_dropping_output(const std::filesystem::path& project, const std::vector<std::string>& args) {
  auto out = run_git(project, args);
  if (!out) return std::unexpected(std::move(out.error()));
  return {};
}

// git reads an argument starting with "-" in these places as an option, whatever follows.
bool reads_as_option(std::string_view arg) { return !arg.empty() && arg.front() == '-'; }

// `ls-files --error-unmatch` exits 1 for a path that the index does not hold; any other failure (not
// a repository, an unreadable index, git missing) says nothing about the path.
bool git_says_untracked(const std::filesystem::path& project, const std::string& path) {
  const auto out = run_git_output(project, {"ls-files", "--error-unmatch", "--", path}, RunKind::ReadOnly);
  return out && out->exit_code == 1;
}

// `rev-parse --verify` exits 1 for a HEAD that names no commit yet (a repository without commits);
// other failures (no repository, git missing) say nothing about HEAD.
bool head_is_unborn(const std::filesystem::path& project) {
  const auto out = run_git_output(project, {"rev-parse", "--verify", "--quiet", "HEAD"}, RunKind::ReadOnly);
  return out && out->exit_code == 1;
}

// Where to hand `names` to git: the top of the work tree, as the status list printed them relative
// to it. A name holding a NUL goes to the project as it is, for run_git to refuse before any run.
std::filesystem::path folder_for(const std::filesystem::path& project, const std::vector<std::string>& names) {
  for (const auto& n : names)
    if (n.find('\0') != std::string::npos) return project;
  return work_tree_top(project);
}

}  // namespace

// Paths come as the status list printed them, relative to the top of the work tree, which is above
// the project when the project is a folder inside a repository: they are handed to git there.

Status git_add_all(const std::filesystem::path& project) { return run_dropping_output(project, {"add", "-A"}); }

Status git_init(const std::filesystem::path& project) { return run_dropping_output(project, {"init"}); }

Status git_stage(const std::filesystem::path& project, std::string_view path) {
  const auto name = read_panel_path(path).name;
  return run_dropping_output(folder_for(project, {name}), {"add", "--", name});
}

Status git_unstage(const std::filesystem::path& project_folder, std::string_view path) {
  const auto names = read_panel_path(path).both();
  const auto project = folder_for(project_folder, names);
  std::vector<std::string> args = {"restore", "--staged", "--"};
  args.insert(args.end(), names.begin(), names.end());
  auto restored = run_dropping_output(project, args);
  // restore has no HEAD to take the index back to before the first commit ("could not resolve
  // HEAD"); reset takes the paths out of the index there, leaving the files as they are.
  if (restored || !head_is_unborn(project)) return restored;
  args = {"reset", "--quiet", "--"};
  args.insert(args.end(), names.begin(), names.end());
  return run_dropping_output(project, args);
}

void git_discard(const std::filesystem::path& project, std::string_view path) {
  const auto name = read_panel_path(path).name;
  const auto top = folder_for(project, {name});
  // Checked before git runs: the list shows paths within the work tree, relative to its top; any
  // other (`..`, absolute, through a link) would have git restore files the list never showed, and
  // their edits would be lost.
  if (std::filesystem::path(name).is_absolute() || !files::resolve_project_entry(top, name)) return;
  // Restores a tracked file from the index; fails for one git does not track.
  if (run_git(top, {"checkout", "--", name})) return;
  // A failure can also mean git is missing or the index is locked: a tracked, changed file must
  // survive those, so only a path git itself calls untracked is deleted.
  if (!git_says_untracked(top, name)) return;
  // Only inside the project, also when the repository reaches above it.
  const auto entry = top == project ? name : (top / name).lexically_normal().string();
  const auto target = files::resolve_project_entry(project, entry);
  if (!target) return;
  (void)platform::unlink_entry(*target);
}

Result<std::string> git_commit(const std::filesystem::path& project, std::string_view message,
                               std::optional<bool> stage_all) {
  if (is_blank(message)) return fail(std::string(kCommitMessageRequired));
  if (stage_all.value_or(true)) {
    if (auto added = git_add_all(project); !added) return std::unexpected(std::move(added.error()));
  }
  if (auto committed = run_git(project, {"commit", "-m", std::string(message)}); !committed)
    return std::unexpected(std::move(committed.error()));
  auto hash = run_git(project, {"rev-parse", "--short", "HEAD"});
  if (!hash) return hash;
  return std::string(trim_white_space(*hash));
}

Result<std::string> git_push(const std::filesystem::path& project) {
  auto branch = run_git(project, {"rev-parse", "--abbrev-ref", "HEAD"});
  if (!branch) return branch;
  if (auto pushed = run_git(project, {"push"}, RunKind::Transfer)) return pushed;
  // No upstream yet (the usual reason): push to origin and make it the upstream.
  return run_git(project, {"push", "-u", "origin", std::string(trim_white_space(*branch))}, RunKind::Transfer);
}

Result<std::string> git_pull(const std::filesystem::path& project) {
  if (auto pulled = run_git(project, {"pull", "--ff-only"}, RunKind::Transfer)) return pulled;
  return run_git(project, {"pull"}, RunKind::Transfer);
}

Status git_checkout(const std::filesystem::path& project, std::string_view branch) {
  if (reads_as_option(branch)) return fail(std::string(kInvalidBranchName));
  return run_dropping_output(project, {"checkout", std::string(branch), "--"});
}

Status git_create_branch(const std::filesystem::path& project, std::string_view name) {
  if (reads_as_option(name)) return fail(std::string(kInvalidBranchName));
  return run_dropping_output(project, {"checkout", "-b", std::string(name)});
}

Status git_set_remote(const std::filesystem::path& project, std::string_view url) {
  if (reads_as_option(url)) return fail(std::string(kInvalidRemoteUrl));
  if (run_git(project, {"remote", "set-url", "origin", std::string(url)})) return {};
  return run_dropping_output(project, {"remote", "add", "origin", std::string(url)});
}

}  // namespace zorv::git
