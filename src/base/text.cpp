#include "base/text.h"

#include <algorithm>
#include <charconv>

#include "base/utf8.h"

namespace zorv {

bool contains_any(std::string_view text, std::span<const std::string_view> phrases) {
  return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view p) { return contains(text, p); });
}

namespace {

template <class T>
std::string join_parts(std::span<const T> parts, std::string_view separator) {
  std::size_t total = 0;
  for (const auto& p : parts) total += p.size() + separator.size();
  std::string out;
  out.reserve(total);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string join(std::span<const std::string> parts, std::string_view separator) { return join_parts(parts, separator); }
std::string join(std::span<const std::string_view> parts, std::string_view separator) {
  return join_parts(parts, separator);
}

std::string quote_for_posix_shell(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

std::string replace_longest_first(std::string_view text, std::span<const Replacement> replacements) {
  std::vector<Replacement> order;
  bool starts[256] = {};  // first bytes of some `from`: most positions cost one look-up
  for (const auto& r : replacements) {
    if (r.from.empty()) continue;
    order.push_back(r);
    starts[static_cast<unsigned char>(r.from[0])] = true;
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const Replacement& a, const Replacement& b) { return a.from.size() > b.from.size(); });
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (!starts[static_cast<unsigned char>(text[i])]) {
      ++i;
      continue;
    }
    const auto rest = text.substr(i);
    const auto hit =
        std::find_if(order.begin(), order.end(), [&](const Replacement& r) { return rest.starts_with(r.from); });
    if (hit == order.end()) {
      ++i;
      continue;
    }
    out.append(text.substr(copied, i - copied));
    out.append(hit->to);
    i += hit->from.size();
    copied = i;
  }
  out.append(text.substr(copied));
  return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    std::string_view line = text.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = nl + 1;
  }
  return lines;
}

namespace {
constexpr std::string_view kExitPrefix = "Command exited with code ";
}  // namespace

std::optional<std::int32_t> read_exit_code(std::string_view text) {
  const auto at = text.rfind(kExitPrefix);
  std::string_view rest = at == std::string_view::npos ? text : text.substr(at + kExitPrefix.size());
  while (!rest.empty() && rest.back() == '.') rest.remove_suffix(1);
  rest = trim_white_space(rest);
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty() || rest.front() == '+') return std::nullopt;
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
  if (ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  return v;
}

}  // namespace zorv
