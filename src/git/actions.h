#pragma once
// The git panel's actions. Each is one or more git runs in the project folder, one after the other;
// a failed run's text is the error (git's own words), and the program undoes nothing. Paths are taken
// as the status list shows them (see panel_path.h).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zorv::git {

inline constexpr std::string_view kCommitMessageRequired = "Commit message is required";
inline constexpr std::string_view kInvalidBranchName = "Invalid branch name";
inline constexpr std::string_view kInvalidRemoteUrl = "Invalid remote URL";

// add -A
Status git_add_all(const std::filesystem::path& project);

// init
Status git_init(const std::filesystem::path& project);
// add -- path (a rename: its new name)
Status git_stage(const std::filesystem::path& project, std::string_view path);
// restore --staged -- path (a rename: both names); before the first commit, when restore fails for
// want of a HEAD, reset --quiet -- path.
Status git_unstage(const std::filesystem::path& project, std::string_view path);

// checkout -- path (a rename: its new name). When that fails, the file is deleted only if git ran and
// `ls-files --error-unmatch` says git does not track it, and only a file or a link inside the project,
// never a folder. Nothing is ever reported.
void git_discard(const std::filesystem::path& project, std::string_view path);

// Blank message: kCommitMessageRequired and nothing runs. add -A unless stage_all is false; commit -m
// with the message untouched; the new commit's short hash, trimmed.
Result<std::string> git_commit(const std::filesystem::path& project, std::string_view message,
                               std::optional<bool> stage_all);

// push; when it fails, push -u origin with the current branch. The succeeding push's standard output.
Result<std::string> git_push(const std::filesystem::path& project);
// pull --ff-only; when it fails, pull. The succeeding pull's standard output.
Result<std::string> git_pull(const std::filesystem::path& project);

// A name starting with "-" is refused (kInvalidBranchName) before git runs: git would read it as an
// option ("-f" throws every uncommitted change away). checkout `branch` --: the "--" keeps a name that
// is no branch from being taken as paths to restore ("." would discard the whole tree).
Status git_checkout(const std::filesystem::path& project, std::string_view branch);
// checkout -b name; "-" first refused as above.
Status git_create_branch(const std::filesystem::path& project, std::string_view name);
// remote set-url origin url; when it fails, remote add origin url. A url starting with "-" is refused
// (kInvalidRemoteUrl) before git runs.
Status git_set_remote(const std::filesystem::path& project, std::string_view url);

}  // namespace zorv::git
