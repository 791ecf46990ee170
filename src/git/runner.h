#pragma once
// The program's one way of running git on a project, and the repository test built on it.
//
// Every run starts git from an argument vector in the project folder, in a session of its own (no
// controlling terminal) with stdin from /dev/null and GIT_TERMINAL_PROMPT=0, so a credential or
// passphrase prompt fails with git's own message instead of waiting forever; graphical helpers still
// work. Repository variables inherited from our own environment (GIT_DIR, GIT_WORK_TREE,
// GIT_INDEX_FILE, …) are removed, so git always works on the folder it was given, and
// GIT_LITERAL_PATHSPECS=1 makes every path after "--" name exactly one path (":/" or "*.dart" match
// nothing but a file of that name).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace zorv::git {

inline constexpr std::string_view kStartFailurePrefix = "git not found / failed: ";
inline constexpr std::string_view kNulArgument = "git argument contains a NUL byte";

// How a run uses the repository and the network.
enum class RunKind {
  Plain,     // may write the repository
  ReadOnly,  // only looks: GIT_OPTIONAL_LOCKS=0, so it never takes the index lock from a writer
  // push and pull: no time-out while data flows, but a dead connection ends with git's own error
  // (http low-speed abort after 60 s under 1 byte/s; ssh keep-alives unless the user chose an ssh
  // command through GIT_SSH_COMMAND, GIT_SSH or core.sshCommand).
  Transfer,
};

struct GitOutput {
  int exit_code = -1;  // -1 when a signal ended git
  std::string out;     // standard output, decoded as UTF-8 with invalid bytes replaced
  std::string err;     // standard error, decoded the same way
  bool success() const { return exit_code == 0; }
};

// Runs git and keeps both streams whole, whatever the exit code. Fails only when git did not run: an
// argument or the project path holding a NUL byte (kNulArgument), or git that cannot be started
// ("git not found / failed: " and the system's text).
Result<GitOutput> run_git_output(const std::filesystem::path& project, const std::vector<std::string>& args,
                                 RunKind kind = RunKind::Plain);

// Exit 0: git's standard output, untrimmed. Otherwise a Message with git's standard error trimmed, or
// its standard output trimmed when the error stream is blank (possibly the empty text). Start and NUL
// failures as run_git_output.
Result<std::string> run_git(const std::filesystem::path& project, const std::vector<std::string>& args,
                            RunKind kind = RunKind::Plain);

// The top folder of the work tree holding `project`: where the paths of git's status list are
// relative to. `project` itself when it is the top or git cannot tell.
std::filesystem::path work_tree_top(const std::filesystem::path& project);

// True when the folder has a `.git` entry (folder or file; git is then not run), or when
// `git rev-parse --is-inside-work-tree` succeeds in it. Never fails.
bool is_git_repo(const std::filesystem::path& project);

}  // namespace zorv::git
