#include "platform/opener.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/paths.h"

namespace zorv::platform {

namespace {

constexpr const char* kOpener = "xdg-open";

std::string find_opener() {
  const auto path = env_var("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + kOpener;
    if (access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace

Status open_in_browser(std::string_view url) {
  const std::string program = find_opener();
  if (program.empty()) return fail(std::string(kOpener) + " not found on PATH");
  std::string arg(url);
  char* argv[] = {const_cast<char*>(kOpener), arg.data(), nullptr};

  // Two forks: the middle process leaves at once, so the opener is adopted and reaped by init and we
  // never wait for the browser. Between fork and exec only async-signal-safe calls are made.
  const pid_t middle = fork();
  if (middle < 0) return fail(AppError::io(os_error_text(errno)));
  if (middle == 0) {
    const pid_t child = fork();
    if (child == 0) {
      setsid();
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      signal(SIGPIPE, SIG_DFL);
      const int null_fd = open("/dev/null", O_RDONLY);
      if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
      close_range(3, ~0U, 0);
      execv(program.c_str(), argv);
      _exit(127);
    }
    _exit(child < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(middle, &status, 0) < 0) {
    if (errno != EINTR) return fail(AppError::io(os_error_text(errno)));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail(std::string("could not start ") + kOpener);
  return {};
}

}  // namespace zorv::platform
