#pragma once
// Pieces of hand-written compact JSON for writers that build no document: the text they write
// equals what the JSON library's dump() gives for the same values.
#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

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

// A reply or document written straight as compact JSON text, the same bytes as the JSON library's
// dump() with invalid UTF-8 replaced gives for the same value: members in the order written, commas
// placed by the writer. Large replies are written with it instead of being built as a document.
class JsonWriter {
 public:
  explicit JsonWriter(std::size_t expected_size = 256) : out_(expected_size) {}

  JsonWriter& begin_object() { return open('{'); }
  JsonWriter& end_object() { return close('}'); }
  JsonWriter& begin_array() { return open('['); }
  JsonWriter& end_array() { return close(']'); }
  // A member's key; its value follows.
  JsonWriter& key(std::string_view k) {
    comma();
    out_.string(k);
    out_.literal(":");
    fresh_ = true;
    return *this;
  }

  JsonWriter& string(std::string_view s) {
    comma();
    out_.string(s);
    return *this;
  }
  JsonWriter& boolean(bool b) {
    comma();
    if (b) out_.literal("true");
    else out_.literal("false");
    return *this;
  }
  JsonWriter& null() {
    comma();
    out_.literal("null");
    return *this;
  }
  JsonWriter& number(std::uint64_t n);
  JsonWriter& number(std::int64_t n);
  // A text or null.
  JsonWriter& string_or_null(const std::optional<std::string>& s) { return s ? string(*s) : null(); }
  // A small value the library writes (a float, a record with a to_json of its own).
  JsonWriter& value(const Json& v);
  // A list of texts.
  template <class Range>
  JsonWriter& strings(const Range& items) {
    begin_array();
    for (const auto& s : items) string(s);
    return end_array();
  }

  // key(k) then the value.
  JsonWriter& field(std::string_view k, std::string_view s) { return key(k).string(s); }
  JsonWriter& field(std::string_view k, const char* s) { return key(k).string(s); }
  JsonWriter& field(std::string_view k, const std::string& s) { return key(k).string(s); }
  JsonWriter& field(std::string_view k, const std::optional<std::string>& s) { return key(k).string_or_null(s); }
  JsonWriter& field(std::string_view k, bool b) { return key(k).boolean(b); }
  template <std::integral N>
    requires(!std::same_as<N, bool>)
  JsonWriter& field(std::string_view k, N n) {
    key(k);
    if constexpr (std::is_signed_v<N>) return number(static_cast<std::int64_t>(n));
    else return number(static_cast<std::uint64_t>(n));
  }

  // The text written; a byte sequence that is not UTF-8 becomes U+FFFD, as the library's replacing
  // dump does.
  std::string take();

 private:
  void comma() {
    if (!fresh_) out_.literal(",");
    fresh_ = false;
  }
  JsonWriter& open(char c) {
    comma();
    out_.raw(std::string_view(&c, 1));
    fresh_ = true;
    return *this;
  }
  JsonWriter& close(char c) {
    out_.raw(std::string_view(&c, 1));
    fresh_ = false;
    return *this;
  }

  JsonOut out_;
  bool fresh_ = true;
};

// A value's compact text as replies carry it: the library's dump, invalid UTF-8 replaced.
std::string json_dump(const Json& v);
// Written JSON text as replies carry it: each byte sequence that is not UTF-8 (only strings can hold
// one) becomes U+FFFD, as the library's replacing dump does.
std::string valid_json_text(std::string text);

}  // namespace zorv
