#include "base/json_layout.h"

#include "base/json.h"

namespace zorv {

namespace {

// Whether brackets outside strings nest deeper than `limit` (the serializer recurses per level).
bool nests_deeper_than(std::string_view json, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > limit) return true;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return false;
}

std::size_t skip_white_space(std::string_view s, std::size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  return i;
}

}  // namespace

std::string one_member_per_line(std::string_view json) {
  // The library reads a NUL as the end of its input: past one the text is no longer what it checked.
  if (nests_deeper_than(json, 256) || json.find('\0') != std::string_view::npos) return std::string(json);
  const std::size_t first = skip_white_space(json, 0);
  if (first == json.size() || (json[first] != '{' && json[first] != '[') || !Json::accept(json))
    return std::string(json);
  std::string out;
  out.reserve(json.size() + json.size() / 2);
  std::size_t depth = 0;
  const auto new_line = [&] {
    out += '\n';
    out.append(depth, ' ');
  };
  for (std::size_t i = first; i < json.size();) {
    const char c = json[i];
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        ++i;
        break;
      case '"': {
        std::size_t j = i + 1;
        while (json[j] != '"') j += json[j] == '\\' ? 2 : 1;
        out.append(json.substr(i, j + 1 - i));
        i = j + 1;
        break;
      }
      case '{':
      case '[': {
        const std::size_t next = skip_white_space(json, i + 1);
        out += c;
        if (json[next] == (c == '{' ? '}' : ']')) {
          out += json[next];
          i = next + 1;
        } else {
          ++depth;
          new_line();
          i = next;
        }
        break;
      }
      case '}':
      case ']':
        --depth;
        new_line();
        out += c;
        ++i;
        break;
      case ',':
        out += ',';
        new_line();
        ++i;
        break;
      case ':':
        out += ": ";
        ++i;
        break;
      default: {
        // A number or a literal: up to the next white space or structural byte.
        const std::size_t end = json.find_first_of(" \t\n\r,:]}", i);
        const std::size_t stop = end == std::string_view::npos ? json.size() : end;
        out.append(json.substr(i, stop - i));
        i = stop;
        break;
      }
    }
  }
  return out;
}

}  // namespace zorv
