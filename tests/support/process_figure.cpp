#include "support/process_figure.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <map>

extern char** environ;

namespace zorv::testing {

namespace {

// VmHWM of a running process. The rusage of a reaped child would not do: a child started from this
// process keeps this process's own peak as its starting peak.
double peak_resident_mb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

}  // namespace

ProcessFigure time_process(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                           const std::vector<std::pair<std::string, std::string>>& env) {
  ProcessFigure figure;
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string_view::npos) vars[std::string(entry.substr(0, eq))] = std::string(entry.substr(eq + 1));
  }
  for (const auto& [name, value] : env) vars[name] = value;
  std::vector<std::string> env_texts;
  for (const auto& [name, value] : vars) env_texts.push_back(name + "=" + value);
  std::vector<char*> envp, args;
  for (auto& e : env_texts) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& a : argv_copy) args.push_back(a.data());
  args.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return figure;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return figure;
  }
  static char buf[1 << 16];
  for (;;) {
    // The peak is also read every few milliseconds while the process runs: one that ends before its
    // output is read has none left in /proc to read.
    pollfd ready{out[0], POLLIN, 0};
    const int polled = poll(&ready, 1, 5);
    if (polled == 0 || (polled < 0 && errno == EINTR)) {
      figure.max_rss_mb = std::max(figure.max_rss_mb, peak_resident_mb(pid));
      continue;
    }
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n > 0) {
      // The peak so far, taken once the answer starts: the work it answers is done by then.
      if (figure.output_bytes == 0) figure.max_rss_mb = std::max(figure.max_rss_mb, peak_resident_mb(pid));
      figure.output_bytes += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  figure.max_rss_mb = std::max(figure.max_rss_mb, peak_resident_mb(pid));
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  figure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figure.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return figure;
}

std::filesystem::path sibling_program(const std::string& name) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / name;
}

}  // namespace zorv::testing
