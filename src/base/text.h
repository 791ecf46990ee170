#pragma once
// Small text helpers shared by every layer.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorv {

// A letter A to Z in lower case, any other byte as it is. Not C's tolower: that follows the locale the
// window takes from the user, and in Turkish leaves 'I' as it is.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Whether any of the phrases occurs in the text.
bool contains_any(std::string_view text, std::span<const std::string_view> phrases);
inline bool contains_any(std::string_view text, std::initializer_list<std::string_view> phrases) {
  return contains_any(text, std::span(phrases.begin(), phrases.size()));
}

// The parts with the separator between them.
std::string join(std::span<const std::string> parts, std::string_view separator);
std::string join(std::span<const std::string_view> parts, std::string_view separator);

struct Replacement {
  std::string_view from;
  std::string_view to;
};
// One pass from the left: at each position the longest `from` starting there is replaced by its `to`
// (the first listed among equals), and text put in is never looked at again. Empty `from`s are ignored.
std::string replace_longest_first(std::string_view text, std::span<const Replacement> replacements);

// Lines as every count of them goes: split at "\n", a last line without "\n" counts, an empty text
// has none.
std::uint64_t count_lines(std::string_view text);
// The same for a text that must be UTF-8; none when it is not. ASCII text is read once.
std::optional<std::uint64_t> count_utf8_lines(std::string_view text);

// Lines split at "\n"; a "\r" before the "\n" is dropped; a final line without "\n" is kept as it is;
// no line after a final "\n".
std::vector<std::string_view> split_lines(std::string_view text);

// ESC "[" … up to a letter, and ESC with the character after it, removed: the colours and cursor
// moves a tool writes for a terminal.
std::string strip_escape_codes(std::string_view text);

// What a terminal shows of one line: the text after its last carriage return (a progress bar's final
// state). A carriage return ending the line (a CRLF line) overwrites nothing.
std::string_view terminal_line_state(std::string_view line);

// One word for a POSIX shell: the text in single quotes, each quote inside written as '\'' so that
// the shell interprets none of it.
std::string quote_for_posix_shell(std::string_view text);

// The agent's command runner ends a command's output with the status line "\nCommand exited with code N.".
inline constexpr std::string_view kCommandExitPrefix = "Command exited with code ";
// The number after the last kCommandExitPrefix (trailing "." removed, trimmed).
std::optional<std::int32_t> read_exit_code(std::string_view text);
// Where the last status line begins (at its line feed), or npos.
std::size_t exit_line_start(std::string_view text);

// `text` cut to `limit` bytes by `cut(text, limit)`, with its last line (from `tail_at`, npos for none)
// kept whole after the cut when it fits: a long command output cut must still say how it ended.
template <class Cut>
std::string cut_keeping_last_line(std::string_view text, std::size_t tail_at, std::size_t limit, Cut&& cut) {
  if (text.size() <= limit) return std::string(text);
  if (tail_at == std::string_view::npos) return cut(text, limit);
  const std::string_view tail = text.substr(tail_at);
  if (tail.find('\n', 1) != std::string_view::npos || tail.size() >= limit) return cut(text, limit);
  return cut(text.substr(0, tail_at), limit - tail.size()) + std::string(tail);
}

}  // namespace zorv
