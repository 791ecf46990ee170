/*
 * Keeps one window per data folder using a lock file and a Unix socket beside it. claim_window
 * tries a non-blocking exclusive flock. If it gets the lock, listen_on replaces any leftover
 * socket file and starts listening, and the lock, the listener and the socket path go into a
 * WindowClaim. If the lock is taken, ask_to_present connects, checks that the peer is the same
 * user, sends the fixed request and waits for the fixed answer; a window that is not listening
 * yet, or no longer, is retried every kRetryEvery until the patience runs out. The running
 * window's loop calls accept_window_request, then read_window_request until Present, then
 * answer_window_request.
 */
#include "platform/window_claim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

namespace zorv::platform {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kLockName = "window.lock";
constexpr const char* kSocketName = "window.sock";
// Both ends compare these bytes exactly, so changing either string changes what the other side
// accepts.
constexpr std::string_view kRequest = "present\n";
constexpr std::string_view kAnswer = "shown\n";
// How often a start waiting for a closing window looks at the lock again.
constexpr auto kRetryEvery = 100ms;

// The error number is a parameter so a caller can save it before later calls overwrite errno, as
// listen_on does around unlink.
AppError os_failure(std::string_view what, const std::filesystem::path& path, int err) {
  return AppError::io(std::string(what) + " " + path.string() + ": " + os_error_text(err));
}

// The socket's address. A folder too deep for an address is reached through the descriptor of the
// folder itself, which `folder` keeps open meanwhile.
std::optional<sockaddr_un> socket_address(const std::filesystem::path& dir, UniqueFd& folder) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = (dir / kSocketName).string();
  // sun_path must also hold the terminating NUL, hence >= rather than >.
  if (path.size() >= sizeof addr.sun_path) {
    // O_PATH only names the folder; the descriptor is never read.
    folder.reset(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return std::nullopt;
    // With descriptor 5 this gives "/proc/self/fd/5/window.sock", whose length does not depend on
    // how deep the folder is.
    path = "/proc/self/fd/" + std::to_string(folder.get()) + "/" + kSocketName;
    if (path.size() >= sizeof addr.sun_path) return std::nullopt;
  }
  // Copies the NUL as well.
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

// Any getsockopt failure counts as another user, so the connection is refused.
bool peer_is_this_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

// Shown: the window answered. NoAnswer: something holds the folder but gave no proper answer in
// time, which ends the claim as Unreachable. NotListening: nothing to talk to right now, which is
// worth retrying.
enum class Asked { Shown, NoAnswer, NotListening };

// Connects to the running window, sends the request and waits for its answer until the deadline.
Asked ask_to_present(const std::filesystem::path& dir, Clock::time_point deadline) {
  UniqueFd folder;
  const auto addr = socket_address(dir, folder);
  if (!addr) return Asked::NotListening;
  // Non-blocking, so connect returns at once instead of waiting past the deadline, and recv below
  // returns EAGAIN rather than blocking.
  UniqueFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s) return Asked::NotListening;
  // A full backlog (EAGAIN), no socket yet or any more: the window is starting or closing.
  if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) return Asked::NotListening;
  // A peer of another user is not retried; claim_window reports Unreachable.
  if (!peer_is_this_user(s.get())) return Asked::NoAnswer;
  // MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE; a short or failed send is
  // treated like a window that has gone.
  if (::send(s.get(), kRequest.data(), kRequest.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(kRequest.size()))
    return Asked::NotListening;
  std::string got;
  for (;;) {
    // Rounded down to whole milliseconds, so less than 1ms left counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= 0ms) return Asked::NoAnswer;
    pollfd p{s.get(), POLLIN, 0};
    // Each wait is capped at 1s; a timeout or an EINTR loops back to the deadline check.
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) return Asked::NoAnswer;
    if (ready <= 0) continue;
    char buf[16];
    const ssize_t n = ::recv(s.get(), buf, sizeof buf, 0);
    // An EAGAIN after poll reported the socket readable is only retried.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Closed unanswered: the window closed meanwhile and dropped the connections still waiting.
    if (n <= 0) return Asked::NotListening;
    got.append(buf, static_cast<std::size_t>(n));
    // The answer may arrive split: after "sho" the loop keeps waiting because it is a prefix of
    // "shown\n". A byte that breaks the prefix, or reaching 6 bytes without an exact match (for
    // example "shown\nxx" in one read), gives NoAnswer.
    if (got == kAnswer) return Asked::Shown;
    if (got.size() >= kAnswer.size() || !kAnswer.starts_with(got)) return Asked::NoAnswer;
  }
}

// Called only by claim_window after it has taken the lock, which is why a socket file already at
// the path can be removed.
Result<UniqueFd> listen_on(const std::filesystem::path& dir) {
  const auto path = dir / kSocketName;
  // What a window that crashed or was killed left: nobody listens there, and the lock is ours.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(os_failure("cannot remove", path, errno));
  UniqueFd folder;
  const auto addr = socket_address(dir, folder);
  if (!addr) return fail("the data folder's path is too long for its window socket: " + dir.string());
  UniqueFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s) return std::unexpected(os_failure("cannot make a socket for", path, errno));
  if (::bind(s.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0)
    return std::unexpected(os_failure("cannot bind", path, errno));
  // Only this user may ask; the peer is checked on each connection too.
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(s.get(), 8) != 0) {
    // Saved before unlink can overwrite errno.
    const int err = errno;
    ::unlink(path.c_str());
    return std::unexpected(os_failure("cannot listen on", path, err));
  }
  return s;
}

}  // namespace

// The early return means a second call, such as the destructor's after an explicit call, leaves
// the path alone. lock_ stays held until the claim is destroyed.
void WindowClaim::stop_listening() {
  if (!listener_) return;
  listener_.reset();
  ::unlink(socket_path_.c_str());
}

Result<std::variant<WindowClaim, OtherWindow>> claim_window(const std::filesystem::path& data_dir,
                                                            std::chrono::milliseconds patience) {
  const auto lock_path = data_dir / kLockName;
  // O_NOFOLLOW refuses a symlink at the lock path. The file is never removed; the lock belongs to
  // the open descriptor, not to the file.
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return std::unexpected(os_failure("cannot open", lock_path, errno));
  // One deadline for the whole loop, shared with ask_to_present. With patience 0 there is one lock
  // attempt and one ask, and any outcome other than Shown returns Unreachable.
  const auto deadline = Clock::now() + patience;
  for (;;) {
    // LOCK_NB never blocks; EWOULDBLOCK means another process holds the lock.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      auto listener = listen_on(data_dir);
      if (!listener) return std::unexpected(std::move(listener.error()));
      // The lock descriptor moves into the claim, so the folder stays taken for the claim's
      // lifetime.
      return WindowClaim(std::move(lock), std::move(*listener), data_dir / kSocketName);
    }
    // EINTR is handled like a held lock: ask, then try the lock again.
    if (errno != EWOULDBLOCK && errno != EINTR) return std::unexpected(os_failure("cannot lock", lock_path, errno));
    switch (ask_to_present(data_dir, deadline)) {
      case Asked::Shown: return OtherWindow::Presented;
      case Asked::NoAnswer: return OtherWindow::Unreachable;
      // Either a window that holds the lock but is not yet listening, or one that is closing; the
      // lock is tried again after kRetryEvery.
      case Asked::NotListening: break;
    }
    if (Clock::now() >= deadline) return OtherWindow::Unreachable;
    std::this_thread::sleep_for(kRetryEvery);
  }
}

// Because the listener is non-blocking, no waiting connection yields an invalid descriptor. A peer
// of another user is closed at once.
UniqueFd accept_window_request(int listener) {
  UniqueFd c(::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
  if (c && !peer_is_this_user(c.get())) c.reset();
  return c;
}

WindowRequest read_window_request(int connection, std::string& so_far) {
  char buf[16];
  // Reads at most the bytes still missing from the 8-byte kRequest, so extra bytes from the peer
  // stay unread. With so_far "pre", up to 5 bytes are read.
  const ssize_t n = ::recv(connection, buf, std::min(sizeof buf, kRequest.size() - std::min(so_far.size(), kRequest.size())), 0);
  // EAGAIN and EINTR mean nothing is readable yet.
  if (n < 0) return errno == EAGAIN || errno == EINTR ? WindowRequest::Incomplete : WindowRequest::Refused;
  // The peer closed before sending the whole request.
  if (n == 0) return WindowRequest::Refused;
  so_far.append(buf, static_cast<std::size_t>(n));
  // Refuses as soon as a byte breaks the prefix: "prx" is refused after three bytes.
  if (!kRequest.starts_with(so_far)) return WindowRequest::Refused;
  return so_far.size() == kRequest.size() ? WindowRequest::Present : WindowRequest::Incomplete;
}

void answer_window_request(int connection) {
  (void)::send(connection, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL);
}

}  // namespace zorv::platform
