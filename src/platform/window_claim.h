#pragma once
// One window per data folder. The window that starts first holds a lock on a file in the folder (the
// system drops it when the process ends, however it ends, so a crash never blocks the next start) and
// listens on a socket beside it. A later start finds the lock taken and, through the socket, asks the
// running window to come forward instead of opening a second window whose saves would overwrite the
// first's. Each side reads only the other's fixed few bytes, from a peer of the same user.
#include <chrono>
#include <filesystem>
#include <string>
#include <variant>

#include "base/error.h"
#include "platform/unique_fd.h"

namespace zorv::platform {

// Held by the running window for as long as it lives.
class WindowClaim {
 public:
  WindowClaim(UniqueFd lock, UniqueFd listener, std::filesystem::path socket_path)
      : lock_(std::move(lock)), listener_(std::move(listener)), socket_path_(std::move(socket_path)) {}
  WindowClaim(WindowClaim&&) = default;
  WindowClaim& operator=(WindowClaim&&) = default;
  ~WindowClaim() { stop_listening(); }

  // The listening socket (non-blocking), for the window's event loop.
  int listener() const { return listener_.get(); }
  // The window has closed: later starts are no longer answered but wait for the lock, which this
  // process keeps until it ends (it may still be stopping its work).
  void stop_listening();

 private:
  UniqueFd lock_;
  UniqueFd listener_;
  std::filesystem::path socket_path_;
};

// What became of a start that found another window running on its folder.
enum class OtherWindow {
  Presented,    // the running window came forward
  Unreachable,  // it holds the folder but did not answer within the patience given
};

// Takes the folder for this process, or asks the window holding it to come forward. A window that is
// closing (its socket gone, its lock still held) is waited for, within `patience`. The folder must exist.
Result<std::variant<WindowClaim, OtherWindow>> claim_window(const std::filesystem::path& data_dir,
                                                            std::chrono::milliseconds patience);

// The running window's side, driven by its event loop. accept_window_request takes one waiting
// connection (non-blocking); an invalid descriptor when none waits or its peer is another user.
UniqueFd accept_window_request(int listener);

enum class WindowRequest {
  Incomplete,  // more bytes are to come
  Present,     // the whole request came: bring the window forward, then answer
  Refused,     // anything else, or the peer went away: close the connection
};
// Reads what the connection has now (non-blocking) onto `so_far`.
WindowRequest read_window_request(int connection, std::string& so_far);
// Tells the asking start that the window came forward.
void answer_window_request(int connection);

}  // namespace zorv::platform
