/*
 * Reads a path from git's short status list back into the names git knows. unquote_c_style undoes
 * git's quoting of one name, and read_name applies it to a name that must be quoted as a whole.
 * read_panel_path splits a rename at its arrow and falls back to the whole text as one plain path
 * whenever the shape does not fit.
 */
#include "git/panel_path.h"

namespace zorv::git {

namespace {

constexpr std::string_view kArrow = " -> ";

// Maps the letter after a backslash to its byte; for any other character it gives nothing, and
// that character must then start a three-digit octal group.
std::optional<char> simple_escape(char c) {
  switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case '\\': return '\\';
    case '"': return '"';
    default: return std::nullopt;
  }
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// One name of a status line: quoted (it must be the whole text) or plain.
std::optional<std::string> read_name(std::string_view text) {
  if (text.empty() || text.front() != '"') return std::string(text);
  std::size_t consumed = 0;
  auto name = unquote_c_style(text, consumed);
  if (!name || consumed != text.size()) return std::nullopt;
  return name;
}

}  // namespace

std::vector<std::string> PanelPath::both() const {
  if (!is_rename()) return {name};
  return {old_name, name};
}

std::optional<std::string> unquote_c_style(std::string_view quoted, std::size_t& consumed) {
  if (quoted.empty() || quoted.front() != '"') return std::nullopt;
  std::string out;
  out.reserve(quoted.size());
  for (std::size_t i = 1; i < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c == '"') {
      consumed = i + 1;
      return out;
    }
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++i == quoted.size()) return std::nullopt;
    if (auto e = simple_escape(quoted[i])) {
      out.push_back(*e);
      continue;
    }
    // Three octal digits, the first at most 3: one byte.
    if (i + 2 >= quoted.size() || quoted[i] < '0' || quoted[i] > '3' || !is_octal(quoted[i + 1]) ||
        !is_octal(quoted[i + 2]))
      return std::nullopt;
    // A first digit of at most 3 keeps the value within one byte: \101 gives (1<<6)|(0<<3)|1 = 65,
    // and \377 gives at most 255.
    out.push_back(static_cast<char>(((quoted[i] - '0') << 6) | ((quoted[i + 1] - '0') << 3) | (quoted[i + 2] - '0')));
    i += 2;
  }
  return std::nullopt;  // no closing quote
}

PanelPath read_panel_path(std::string_view text) {
  PanelPath plain{{}, std::string(text)};
  // Where the first name ends: after its closing quote, or at the first arrow of a plain name.
  std::size_t first_end = 0;
  std::optional<std::string> first;
  if (!text.empty() && text.front() == '"') {
    first = unquote_c_style(text, first_end);
    if (!first) return plain;
    if (first_end == text.size()) return {{}, std::move(*first)};
    if (text.substr(first_end, kArrow.size()) != kArrow) return plain;
  } else {
    first_end = text.find(kArrow);
    // An arrow at the very start leaves no old name, so the text stays one plain path; a plain
    // name that contains " -> " is always split at its first arrow.
    if (first_end == std::string_view::npos || first_end == 0) return plain;
    first = std::string(text.substr(0, first_end));
  }
  auto second = read_name(text.substr(first_end + kArrow.size()));
  // Both names must be non-empty: "a -> " stays the plain path "a -> ", while `"a b" -> c` gives
  // the old name "a b" and the new name "c".
  if (!second || second->empty() || first->empty()) return plain;
  return {std::move(*first), std::move(*second)};
}

}  // namespace zorv::git
