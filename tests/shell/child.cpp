/*
 * Starts a program with posix_spawnp, with standard input from /dev/null, output and errors
 * written to truncated files, in a new process group, and with the current environment changed as
 * asked. wait polls waitpid through wait_until and keeps the status once the child is reaped. The
 * destructor ends the whole group with SIGTERM, then SIGKILL, so a test's program and anything it
 * started are stopped.
 */
#include "shell/child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace zorv::testing {

namespace {

// The result is sorted by variable name because it is built from a map; an empty value in changes
// removes that variable.
std::vector<std::string> merged_env(const std::map<std::string, std::string>& changes) {
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : changes) {
    if (v.empty()) all.erase(k);
    else all[k] = v;
  }
  std::vector<std::string> out;
  for (const auto& [k, v] : all) out.push_back(k + "=" + v);
  return out;
}

// The pointers point into v's strings, so v must outlive the result and stay unchanged. The
// trailing null ends the list as exec expects.
std::vector<char*> pointers(std::vector<std::string>& v) {
  std::vector<char*> p;
  for (auto& s : v) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

}  // namespace

Child::Child(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
             const std::filesystem::path& out, const std::filesystem::path& err, const std::filesystem::path& cwd) {
  auto envs = merged_env(env);
  auto argp = pointers(argv);
  auto envp = pointers(envs);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Process group 0 makes the child the leader of a new group whose id is its pid, so kill(-pid_)
  // reaches it and everything it starts.
  posix_spawnattr_setpgroup(&attr, 0);
  // On failure pid_ stays -1, so started() is false and wait and kill_group do nothing.
  if (posix_spawnp(&pid_, argp[0], &actions, &attr, argp.data(), envp.data()) != 0) pid_ = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
  kill_group();
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  // A reaped pid cannot be waited for again, so the stored status is returned.
  if (reaped_) return status_;
  wait_until(
      [&] {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        reaped_ = true;
        // Exit code 3 gives 3, and death by SIGKILL gives -9.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return true;
      },
      timeout);
  return reaped_ ? std::optional<int>(status_) : std::nullopt;
}

void Child::kill_group() {
  if (pid_ <= 0 || reaped_) return;
  ::kill(-pid_, SIGTERM);
  // Each stage allows three seconds, so ending a group takes at most about six.
  if (!wait(std::chrono::seconds(3))) {
    ::kill(-pid_, SIGKILL);
    wait(std::chrono::seconds(3));
  }
}

bool wait_until(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string run_capture(std::vector<std::string> argv, const std::map<std::string, std::string>& env) {
  TempDir dir;
  // c is declared after dir and so destroyed first: its group is killed before the folder holding
  // its output is removed.
  Child c(std::move(argv), env, dir / "out", dir / "err");
  // A program still running after 20 seconds also gives "".
  if (!c.started() || !c.wait(std::chrono::seconds(20))) return "";
  return read_file(dir / "out");
}

}  // namespace zorv::testing
