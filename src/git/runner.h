#pragma once
// The program's one way of running git on a project, and the repository test built on it.
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace zorv::git {

// Runs git with exactly these arguments in the project folder (no interpreter, empty stdin, no
// time-out). Exit 0: git's standard output, untrimmed. Otherwise a Message with git's standard error
// trimmed, or its standard output trimmed when the error stream is blank. A git that cannot be started
// gives "git not found / failed: " and the system's text.
Result<std::string> run_git(const std::filesystem::path& project, const std::vector<std::string>& args);

// True when the folder has a `.git` entry (folder or file; git is then not run), or when
// `git rev-parse --is-inside-work-tree` succeeds in it. Never fails.
bool is_git_repo(const std::filesystem::path& project);

}  // namespace zorv::git
