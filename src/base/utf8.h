#pragma once
// UTF-8 helpers shared by everything that turns bytes from outside (child output, HTTP bodies, files)
// into text: invalid bytes become U+FFFD, cuts never split a character.
#include <cstddef>
#include <string>
#include <string_view>

namespace zorv {

inline constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";
// What some editors (Windows ones mostly) put before a file's text: no part of its first line.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
inline std::string_view without_byte_order_mark(std::string_view text) {
  return text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text;
}

// Decodes bytes as UTF-8, replacing each maximal invalid subsequence with U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Incremental form of decode_utf8_lossy: a character split between chunks comes out whole.
class Utf8StreamDecoder {
 public:
  // Returns the text completed by this chunk.
  std::string feed(std::string_view chunk);
  // Flushes a trailing incomplete sequence as U+FFFD.
  std::string finish();

 private:
  std::string pending_;
};

// The longest prefix of s that is at most max_bytes long and ends on a character boundary.
std::string_view cut_at_char_boundary(std::string_view s, std::size_t max_bytes);
// Largest index <= i that starts a character (or equals s.size()).
std::size_t floor_char_boundary(std::string_view s, std::size_t i);

// Unicode White_Space.
bool is_white_space(char32_t c);
std::string_view trim_white_space(std::string_view s);
std::string_view trim_start_white_space(std::string_view s);
std::string_view trim_end_white_space(std::string_view s);
// Absent, empty and only white space all count as blank.
bool is_blank(std::string_view s);

// Number of characters (code points) in valid UTF-8 text.
std::size_t char_count(std::string_view s);

// The first / last `n` characters of valid UTF-8 text (all of it when it is shorter).
std::string_view first_chars(std::string_view s, std::size_t n);
std::string_view last_chars(std::string_view s, std::size_t n);

}  // namespace zorv
