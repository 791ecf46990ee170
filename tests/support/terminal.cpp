/*
 * Runs a callback in a forked child that has a new pseudo-terminal as its controlling terminal and
 * sends the callback's text back over a pipe. Meanwhile the parent drains the terminal, collects
 * the text and waits for the child.
 */
#include "support/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zorv::testing {

std::string in_terminal_session(const std::function<std::string()>& body) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
    return std::string("terminal session: ") + std::strerror(errno);
  const std::string slave = ::ptsname(master);
  int result[2];
  if (::pipe2(result, O_CLOEXEC) != 0) return std::string("terminal session: ") + std::strerror(errno);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(result[0]);
    // Opening the terminal as a session leader without one makes it the controlling terminal.
    if (::setsid() < 0 || ::open(slave.c_str(), O_RDWR) < 0) ::_exit(2);
    // Exit code 2 marks a failed setsid or open and 3 a failed write; the parent reports either
    // one as a note.
    const std::string text = body();
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t w = ::write(result[1], text.data() + done, text.size() - done);
      if (w <= 0) ::_exit(3);
      done += static_cast<std::size_t>(w);
    }
    ::_exit(0);
  }
  ::close(result[1]);
  std::string text;
  // What the body's commands write to the terminal is read off, so a full terminal never stops them.
  pollfd fds[2] = {{result[0], POLLIN, 0}, {master, POLLIN, 0}};
  char buf[4096];
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents & POLLIN) {
      // Once a read from the terminal fails or returns nothing, its fd is set to -1 so that poll
      // ignores it from then on.
      if (::read(master, buf, sizeof buf) <= 0) fds[1].fd = -1;
    } else if (fds[1].revents) {
      fds[1].fd = -1;
    }
    if (fds[0].revents) {
      const ssize_t r = ::read(result[0], buf, sizeof buf);
      if (r > 0) {
        text.append(buf, static_cast<std::size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        break;
      }
    }
  }
  ::close(result[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(master);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "terminal session: the copy ended with status " + std::to_string(status);
  return text;
}

}  // namespace zorv::testing
