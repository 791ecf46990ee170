#include "platform/dotenv.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace zorv::platform {
namespace {

bool is_key_char(char c, bool first) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') return true;
  return !first && ((c >= '0' && c <= '9') || c == '.');
}

std::string lookup(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

// Expands $NAME and ${NAME}; unknown names expand to nothing. False on an unclosed brace.
bool substitute(std::string_view in, std::string& out) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '\\' && i + 1 < in.size() && in[i + 1] == '$') {
      out += '$';
      ++i;
      continue;
    }
    if (c != '$') {
      out += c;
      continue;
    }
    if (i + 1 < in.size() && in[i + 1] == '{') {
      const auto close = in.find('}', i + 2);
      if (close == std::string_view::npos) return false;
      out += lookup(std::string(in.substr(i + 2, close - i - 2)));
      i = close;
      continue;
    }
    std::size_t j = i + 1;
    while (j < in.size() && is_key_char(in[j], j == i + 1)) ++j;
    if (j == i + 1) {
      out += '$';
      continue;
    }
    out += lookup(std::string(in.substr(i + 1, j - i - 1)));
    i = j - 1;
  }
  return true;
}

// Parses the value part of a line (after '='). Multi-line double-quoted values pull further lines
// from `rest`.
bool parse_value(std::string_view v, std::istream& rest, std::string& out) {
  v = trim_start_white_space(v);
  if (v.empty()) return true;
  if (v[0] == '\'') {
    const auto close = v.find('\'', 1);
    if (close == std::string_view::npos) return false;
    const auto tail = trim_white_space(v.substr(close + 1));
    if (!tail.empty() && tail[0] != '#') return false;
    out.assign(v.substr(1, close - 1));
    return true;
  }
  if (v[0] == '"') {
    std::string raw(v.substr(1));
    std::string body;
    for (;;) {
      bool escaped = false;
      std::size_t i = 0;
      for (; i < raw.size(); ++i) {
        const char c = raw[i];
        if (escaped) {
          switch (c) {
            case 'n': body += '\n'; break;
            case 't': body += '\t'; break;
            case 'r': body += '\r'; break;
            case '"': body += '"'; break;
            case '\\': body += '\\'; break;
            case '$': body += "\\$"; break;
            default: body += '\\'; body += c; break;
          }
          escaped = false;
        } else if (c == '\\') {
          escaped = true;
        } else if (c == '"') {
          break;
        } else {
          body += c;
        }
      }
      if (i < raw.size()) {
        const auto tail = trim_white_space(std::string_view(raw).substr(i + 1));
        if (!tail.empty() && tail[0] != '#') return false;
        return substitute(body, out);
      }
      std::string next;
      if (!std::getline(rest, next)) return false;
      body += '\n';
      raw = next;
    }
  }
  // Unquoted: a '#' after white space starts a comment.
  std::size_t end = v.size();
  for (std::size_t i = 1; i < v.size(); ++i)
    if (v[i] == '#' && (v[i - 1] == ' ' || v[i - 1] == '\t')) {
      end = i;
      break;
    }
  const auto text = trim_end_white_space(v.substr(0, end));
  if (text.find_first_of("\"'") != std::string_view::npos && text.find(' ') != std::string_view::npos) return false;
  return substitute(text, out);
}

}  // namespace

std::optional<std::filesystem::path> load_dotenv(const std::filesystem::path& start) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(start, ec);
  if (ec) return std::nullopt;
  std::filesystem::path found;
  for (;;) {
    const auto candidate = dir / ".env";
    if (std::filesystem::is_regular_file(candidate, ec)) {
      found = candidate;
      break;
    }
    if (!dir.has_parent_path() || dir.parent_path() == dir) return std::nullopt;
    dir = dir.parent_path();
  }
  std::ifstream in(found, std::ios::binary);
  if (!in) return found;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string_view l = trim_white_space(line);
    if (l.empty() || l[0] == '#') continue;
    if (l.starts_with("export ")) l = trim_start_white_space(l.substr(7));
    std::size_t k = 0;
    while (k < l.size() && is_key_char(l[k], k == 0)) ++k;
    if (k == 0) break;
    const std::string key(l.substr(0, k));
    std::string_view after = trim_start_white_space(l.substr(k));
    if (after.empty() || after[0] != '=') break;
    std::string value;
    if (!parse_value(after.substr(1), in, value)) break;
    const char* existing = std::getenv(key.c_str());
    if (existing && is_valid_utf8(existing)) continue;
    ::setenv(key.c_str(), value.c_str(), 1);
  }
  return found;
}

}  // namespace zorv::platform
