#pragma once
// Pieces of hand-written compact JSON for writers that build no document: the text they write
// equals what the JSON library's dump() gives for the same values.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace zorv {

// s as a JSON string, escaped as the JSON library escapes it: quote, backslash, the short forms of
// the usual control characters and \u00xx for the others; everything else verbatim.
void append_json_string(std::string& out, std::string_view s);
// The same written at `out`, which has room for json_string_room(s.size()) bytes; returns the end.
char* write_json_string(char* out, std::string_view s);
constexpr std::size_t json_string_room(std::size_t bytes) { return 6 * bytes + 2; }

// Writers into reserved room.
template <std::size_t N>
inline void put_literal(char*& at, const char (&s)[N]) {
  std::memcpy(at, s, N - 1);
  at += N - 1;
}
inline void put_string(char*& at, std::string_view s) { at = write_json_string(at, s); }

// A growing buffer of JSON text for writers of large documents: no capacity test per byte.
class JsonOut {
 public:
  explicit JsonOut(std::size_t expected_size) { grow(expected_size); }
  // A buffer of `chunk` bytes whose text goes to `sink` each time it is full; flush() hands over
  // the rest.
  JsonOut(std::size_t chunk, std::function<void(std::string_view)> sink) : sink_(std::move(sink)) { grow(chunk); }

  template <std::size_t N>
  void literal(const char (&s)[N]) {
    std::memcpy(room(N - 1), s, N - 1);
    len_ += N - 1;
  }
  void raw(std::string_view s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    len_ += s.size();
  }
  void string(std::string_view s) {
    char* at = room(json_string_room(s.size()));
    len_ = static_cast<std::size_t>(write_json_string(at, s) - buf_.data());
  }
  std::string take() {
    buf_.resize(len_);
    return std::move(buf_);
  }
  void flush() {
    if (len_) sink_(std::string_view(buf_.data(), len_));
    len_ = 0;
  }

  // For a record written in one go: room for n bytes at the returned place, then the end of what
  // was written there.
  char* reserve(std::size_t n) { return room(n); }
  void commit(const char* end) { len_ = static_cast<std::size_t>(end - buf_.data()); }

 private:
  char* room(std::size_t n) {
    if (buf_.size() - len_ < n) {
      if (sink_) flush();
      if (buf_.size() - len_ < n) grow(std::max(2 * buf_.size(), len_ + n));
    }
    return buf_.data() + len_;
  }
  // The bytes past len_ are only ever written before they are read.
  void grow(std::size_t size) {
    buf_.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
  }

  std::string buf_;
  std::size_t len_ = 0;
  std::function<void(std::string_view)> sink_;
};

}  // namespace zorv
