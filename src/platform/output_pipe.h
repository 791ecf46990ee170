#pragma once
// The read end of one output pipe of a child, handed to a reader of its own (a thread that streams a
// long-running tool's output as it comes) while the child's handle stays with whoever stops it.
#include <cstddef>
#include <string>
#include <utility>

#include "platform/runtime.h"
#include "platform/unique_fd.h"

namespace zorv::platform {

enum class ReadStatus { Line, Eof, TimedOut, Cancelled };

class OutputPipe {
 public:
  explicit OutputPipe(UniqueFd fd) : fd_(std::move(fd)) {}

  // The next line, decoded lossily (U+FFFD), without its "\n" and a "\r" right before it; a last line
  // without "\n" counts too. A line longer than max_bytes comes in pieces of at most max_bytes, each
  // cut where a character starts. Waits as long as the writer keeps the pipe open; once `stop` is set
  // it ends with Cancelled as soon as the pipe stays idle for a poll interval, so a reader never hangs
  // on a pipe that a process outside the stopped group still holds. A read error counts as the end.
  ReadStatus read_line(std::string& line, std::size_t max_bytes, const CancelFlag& stop = nullptr);

 private:
  bool take_line(std::string& line, std::size_t max_bytes);
  UniqueFd fd_;
  bool eof_ = false;
  std::string buf_;
  std::size_t pos_ = 0;   // start of the bytes not handed out yet
  std::size_t scan_ = 0;  // how far from pos_ is known to hold no "\n"
};

}  // namespace zorv::platform
