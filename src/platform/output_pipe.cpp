/*
 * Splits a child's pipe output into lines: read_line polls the descriptor in 100 ms turns and
 * appends reads of up to 64 KiB to buf_, and take_line hands lines out from its front. pos_ marks
 * the bytes already handed out and scan_ how far the pending line is known to hold no newline, so
 * a long line is not rescanned after each read.
 */
#include "platform/output_pipe.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/utf8.h"

namespace zorv::platform {

namespace {

constexpr int kIdlePollMs = 100;
constexpr std::size_t kChunk = 65536;

}  // namespace

bool OutputPipe::take_line(std::string& line, std::size_t max_bytes) {
  const std::size_t held = buf_.size() - pos_;
  if (held == 0) return false;
  const char* start = buf_.data() + pos_;
  // With max_bytes 10, a newline at offset 10 still ends a whole 10-byte line instead of forcing a
  // piece.
  const std::size_t look = std::min(held, max_bytes + 1);  // a "\n" right after a full piece ends the line
  const void* nl = scan_ < look ? std::memchr(start + scan_, '\n', look - scan_) : nullptr;
  std::size_t take = 0, consumed = 0;
  if (nl) {
    take = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
    consumed = take + 1;
    if (take > 0 && start[take - 1] == '\r') --take;
  } else if (held > max_bytes) {
    // Too long: a piece that ends where a character starts (an invalid run may have none nearby).
    take = floor_char_boundary(std::string_view(start, held), max_bytes);
    // A boundary at 0, or 4 or more bytes back, cannot be a split character, so the piece is cut
    // at max_bytes; e.g. max 10 and boundary 6 give 10.
    if (take == 0 || take + 4 <= max_bytes) take = max_bytes;
    consumed = take;
  } else if (eof_) {
    take = consumed = held;
  } else {
    // No newline and under the limit: remember the bytes already searched and wait for more.
    scan_ = held;
    return false;
  }
  line = decode_utf8_lossy(std::string_view(start, take));
  pos_ += consumed;
  scan_ = 0;
  if (pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  } else if (pos_ >= kChunk && pos_ * 2 >= buf_.size()) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  return true;
}

ReadStatus OutputPipe::read_line(std::string& line, std::size_t max_bytes, const CancelFlag& stop) {
  // A piece holds at least one byte.
  if (max_bytes == 0) max_bytes = 1;
  for (;;) {
    if (take_line(line, max_bytes)) return ReadStatus::Line;
    if (eof_ || !fd_) return ReadStatus::Eof;
    pollfd p{fd_.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, kIdlePollMs);
    // A poll error other than EINTR ends the stream; the loop still hands out the held lines
    // before Eof.
    if (ready < 0 && errno != EINTR) {
      eof_ = true;
      continue;
    }
    if (ready == 0) {
      // The stop flag is checked only on idle turns, so while bytes keep coming reading goes on.
      if (is_cancelled(stop)) return ReadStatus::Cancelled;
      continue;
    }
    if (ready < 0) continue;
    const std::size_t old = buf_.size();
    buf_.resize(old + kChunk);
    const ssize_t r = ::read(fd_.get(), buf_.data() + old, kChunk);
    // Shrinks back to the bytes actually read.
    buf_.resize(old + (r > 0 ? static_cast<std::size_t>(r) : 0));
    if (r > 0) continue;
    if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    eof_ = true;  // the end, or a read error: both end the stream
    fd_.reset();
  }
}

}  // namespace zorv::platform
