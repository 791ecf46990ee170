#include "platform/dotenv.h"

#include <sys/stat.h>
#include <unicode/uchar.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "platform/fs.h"

// The common dotenv format: NAME=value lines, optional `export`, # comments, single quotes (literal),
// double quotes (escapes \\ \' \" \$ \  \n, multi-line), backslash escapes outside quotes, and
// $NAME / ${NAME} substitution. Anything else is a malformed line, which ends loading.

namespace zorv::platform {
namespace {

// Next code point of valid UTF-8 text at i; advances i.
char32_t next_char(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < len && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return c;
}

void append_char(std::string& out, std::string_view s, std::size_t from, std::size_t to) {
  out.append(s.substr(from, to - from));
}

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  const auto t = u_charType(static_cast<UChar32>(c));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

using Known = std::map<std::string, std::optional<std::string>, std::less<>>;

// The environment wins over values set earlier in the file.
void substitute(const Known& known, const std::string& name, std::string& out) {
  if (const char* v = std::getenv(name.c_str()); v && is_valid_utf8(v)) {
    out += v;
    return;
  }
  if (auto it = known.find(name); it != known.end() && it->second) out += *it->second;
}

enum class Subst { None, Block, Braced };

std::optional<std::string> parse_value(std::string_view in, const Known& known) {
  bool strong = false, weak = false, escaped = false, expecting_end = false;
  Subst mode = Subst::None;
  std::string out, name;
  for (std::size_t i = 0; i < in.size();) {
    const std::size_t at = i;
    const char32_t c = next_char(in, i);
    if (expecting_end) {
      // Only blanks and a comment may follow an unquoted blank.
      if (c == ' ' || c == '\t') continue;
      if (c == '#') break;
      return std::nullopt;
    } else if (escaped) {
      switch (c) {
        case '\\': case '\'': case '"': case '$': case ' ': out += static_cast<char>(c); break;
        case 'n': out += '\n'; break;
        default: return std::nullopt;
      }
      escaped = false;
    } else if (strong) {
      if (c == '\'') strong = false;
      else append_char(out, in, at, i);
    } else if (mode != Subst::None) {
      if (is_alphanumeric(c)) {
        append_char(name, in, at, i);
      } else if (mode == Subst::Block) {
        if (c == '{' && name.empty()) {
          mode = Subst::Braced;
        } else {
          substitute(known, name, out);
          name.clear();
          if (c == '$') {
            mode = Subst::Block;
          } else {
            mode = Subst::None;
            append_char(out, in, at, i);
          }
        }
      } else if (c == '}') {
        mode = Subst::None;
        substitute(known, name, out);
        name.clear();
      } else {
        append_char(name, in, at, i);
      }
    } else if (c == '$') {
      mode = Subst::Block;
    } else if (weak) {
      if (c == '"') weak = false;
      else if (c == '\\') escaped = true;
      else append_char(out, in, at, i);
    } else if (c == '\'') {
      strong = true;
    } else if (c == '"') {
      weak = true;
    } else if (c == '\\') {
      escaped = true;
    } else if (c == ' ' || c == '\t') {
      expecting_end = true;
    } else {
      append_char(out, in, at, i);
    }
  }
  if (mode == Subst::Braced || strong || weak) return std::nullopt;
  substitute(known, name, out);
  return out;
}

bool is_key_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_key_char(char c) { return is_key_start(c) || (c >= '0' && c <= '9') || c == '.'; }

std::optional<std::string> parse_key(std::string_view& l) {
  if (l.empty() || !is_key_start(l[0])) return std::nullopt;
  std::size_t k = 1;
  while (k < l.size() && is_key_char(l[k])) ++k;
  std::string key(l.substr(0, k));
  l.remove_prefix(k);
  return key;
}

bool expect_equal(std::string_view& l) {
  if (l.empty() || l[0] != '=') return false;
  l.remove_prefix(1);
  return true;
}

using Entry = DotenvEntry;
enum class LineResult { Entry, Nothing, Malformed };

LineResult parse_line(std::string_view line, Known& known, Entry& entry) {
  std::string_view l = trim_start_white_space(trim_end_white_space(line));
  if (l.empty() || l[0] == '#') return LineResult::Nothing;
  auto key = parse_key(l);
  if (!key) return LineResult::Malformed;
  l = trim_start_white_space(l);
  // `export` is either a prefix or a name of its own.
  if (*key == "export" && !expect_equal(l)) {
    key = parse_key(l);
    if (!key) return LineResult::Malformed;
    l = trim_start_white_space(l);
    if (!expect_equal(l)) return LineResult::Malformed;
  } else if (*key != "export" && !expect_equal(l)) {
    return LineResult::Malformed;
  }
  l = trim_start_white_space(l);
  if (l.empty() || l[0] == '#') {
    known[*key] = std::nullopt;
    entry = {std::move(*key), ""};
    return LineResult::Entry;
  }
  auto value = parse_value(l, known);
  if (!value) return LineResult::Malformed;
  known[*key] = *value;
  entry = {std::move(*key), std::move(*value)};
  return LineResult::Entry;
}

// Where a physical line leaves the quoting, so a quoted value can run over several lines.
enum class Quote { Complete, WhiteSpace, Escape, WeakOpen, WeakOpenEscape, StrongOpen, Comment };

Quote scan_quotes(Quote state, std::string_view chunk, std::size_t& comment_at) {
  for (std::size_t i = 0; i < chunk.size();) {
    const std::size_t at = i;
    const char32_t c = next_char(chunk, i);
    switch (state) {
      case Quote::WhiteSpace:
        if (c == '#') {
          comment_at = at;
          return Quote::Comment;
        }
        state = c == '\\' ? Quote::Escape : c == '"' ? Quote::WeakOpen : c == '\'' ? Quote::StrongOpen : Quote::Complete;
        break;
      case Quote::Escape: state = Quote::Complete; break;
      case Quote::Complete:
        if (c != '\n' && c != '\r' && is_white_space(c)) state = Quote::WhiteSpace;
        else if (c == '\\') state = Quote::Escape;
        else if (c == '"') state = Quote::WeakOpen;
        else if (c == '\'') state = Quote::StrongOpen;
        break;
      case Quote::WeakOpen:
        if (c == '\\') state = Quote::WeakOpenEscape;
        else if (c == '"') state = Quote::Complete;
        break;
      case Quote::WeakOpenEscape: state = Quote::WeakOpen; break;
      case Quote::StrongOpen:
        if (c == '\'') state = Quote::Complete;
        break;
      case Quote::Comment: return state;
    }
  }
  return state;
}

// Reads the next logical line (a quoted value may span lines). Nothing at the end of the file and for
// a line that is not UTF-8 or whose quote never closes: both end the loading.
std::optional<std::string> next_logical_line(std::istream& in) {
  std::string buf;
  Quote state = Quote::Complete;
  for (;;) {
    std::string chunk;
    if (!std::getline(in, chunk)) return std::nullopt;
    if (!in.eof()) chunk += '\n';
    if (!is_valid_utf8(chunk)) return std::nullopt;
    const std::size_t start = buf.size();
    buf += chunk;
    if (trim_start_white_space(buf).starts_with('#')) return std::string();
    std::size_t comment_at = 0;
    state = scan_quotes(state, std::string_view(buf).substr(start), comment_at);
    if (state == Quote::Complete) {
      if (buf.ends_with('\n')) buf.pop_back();
      if (buf.ends_with('\r')) buf.pop_back();
      return buf;
    }
    if (state == Quote::Comment) {
      buf.resize(start + comment_at);
      return buf;
    }
  }
}

// The nearest `.env` from dir upwards; stops at an error other than "not there".
std::optional<std::filesystem::path> find_dotenv(std::filesystem::path dir) {
  for (;;) {
    const auto candidate = dir / ".env";
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0) {
      if (S_ISREG(st.st_mode)) return candidate;
    } else if (errno != ENOENT) {
      return std::nullopt;
    }
    if (!dir.has_parent_path() || dir.parent_path() == dir) return std::nullopt;
    dir = dir.parent_path();
  }
}

}  // namespace

std::vector<DotenvEntry> parse_dotenv(std::string_view text) {
  // Editors on Windows may save the file with a byte-order mark, which would make the first name
  // malformed and end the loading before any variable.
  text = without_byte_order_mark(text);
  std::istringstream in{std::string(text)};
  std::vector<DotenvEntry> entries;
  Known known;
  for (;;) {
    auto line = next_logical_line(in);
    if (!line) break;
    Entry e;
    const auto r = parse_line(*line, known, e);
    if (r == LineResult::Malformed) break;
    if (r == LineResult::Nothing) continue;
    // A value with a NUL cannot go into the environment: treat it as the end.
    if (e.value.find('\0') != std::string::npos) break;
    entries.push_back(std::move(e));
  }
  return entries;
}

std::optional<std::filesystem::path> load_dotenv(const std::filesystem::path& start) {
  std::error_code ec;
  const auto dir = std::filesystem::absolute(start, ec);
  if (ec) return std::nullopt;
  auto found = find_dotenv(dir);
  if (!found) return std::nullopt;
  // A regular file only: a pipe named .env could keep start-up waiting forever.
  auto text = read_regular_file(*found);
  if (!text) return found;
  // Substitutions already saw the environment as it is now, so setting the variables afterwards
  // gives what setting each in turn would.
  for (const DotenvEntry& e : parse_dotenv(*text)) {
    const char* existing = std::getenv(e.name.c_str());
    if (existing && is_valid_utf8(existing)) continue;
    ::setenv(e.name.c_str(), e.value.c_str(), 1);
  }
  return found;
}

}  // namespace zorv::platform
