/*
 * Writes JSON strings and numbers byte for byte as the library's compact dump would.
 * write_json_string copies each unescaped run with one memcpy and backs both append_json_string
 * and JsonOut::string. JsonWriter::take() passes the finished text through valid_json_text, which
 * replaces invalid UTF-8.
 */
#include "base/json_write.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"

namespace zorv {

char* write_json_string(char* out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  *out++ = '"';
  // run is where the bytes not yet copied start; flush(end) copies s[run, end) verbatim.
  std::size_t run = 0;
  const auto flush = [&](std::size_t end) {
    std::memcpy(out, s.data() + run, end - run);
    out += end - run;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Skip eight plain bytes at a time (no control character, quote or backslash among them).
    while (i + 8 <= s.size()) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
      // A byte below b exists iff ((w - ones*b) & ~w & highs) != 0 (b <= 0x80).
      const std::uint64_t control = (w - ones * 0x20) & ~w & highs;
      const std::uint64_t quote = (w ^ (ones * '"')), slash = (w ^ (ones * '\\'));
      const std::uint64_t marks = ((quote - ones) & ~quote & highs) | ((slash - ones) & ~slash & highs);
      // Bytes from 0x80 up have their high bit cleared by ~w, so UTF-8 text stays on the fast
      // path. A flagged word is left to the byte loop below, which starts at its first byte.
      if (control | marks) break;
      i += 8;
    }
    if (i >= s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    flush(i);
    run = i + 1;
    *out++ = '\\';
    switch (c) {
      case '"': *out++ = '"'; break;
      case '\\': *out++ = '\\'; break;
      case '\b': *out++ = 'b'; break;
      case '\f': *out++ = 'f'; break;
      case '\n': *out++ = 'n'; break;
      case '\r': *out++ = 'r'; break;
      case '\t': *out++ = 't'; break;
      default:
        std::memcpy(out, "u00", 3);
        out += 3;
        *out++ = kHex[c >> 4];
        *out++ = kHex[c & 0xF];
    }
  }
  flush(s.size());
  *out++ = '"';
  return out;
}

void append_json_string(std::string& out, std::string_view s) {
  const std::size_t at = out.size();
  out.resize_and_overwrite(at + json_string_room(s.size()), [&](char* p, std::size_t) {
    // p is the start of the whole string, so the returned size counts the text already there and
    // cuts the room back to what was written.
    return static_cast<std::size_t>(write_json_string(p + at, s) - p);
  });
}

JsonWriter& JsonWriter::number(std::uint64_t n) {
  comma();
  // 24 bytes hold the longest 64-bit value: the 20 characters of INT64_MIN or UINT64_MAX.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out_.raw(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
  return *this;
}

JsonWriter& JsonWriter::number(std::int64_t n) {
  comma();
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out_.raw(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
  return *this;
}

JsonWriter& JsonWriter::value(const Json& v) {
  comma();
  out_.raw(json_dump(v));
  return *this;
}

std::string JsonWriter::take() { return valid_json_text(out_.take()); }

std::string valid_json_text(std::string text) {
  // Only strings can hold bytes above 0x7F, and the library replaces each maximal invalid sequence in
  // them with U+FFFD, as the lossy decoder does.
  if (!is_valid_utf8(text)) return decode_utf8_lossy(text);
  return text;
}

// Indent -1 gives compact output, ensure_ascii false keeps UTF-8 verbatim, and the replace handler
// writes U+FFFD for invalid bytes.
std::string json_dump(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace zorv
