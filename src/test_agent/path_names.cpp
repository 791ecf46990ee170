/*
 * Takes file names out of path texts without touching the file system. Both functions return views
 * into their argument, so the caller's text must outlive the result.
 */
#include "test_agent/path_names.h"

namespace zorv::test_agent {

std::optional<std::string_view> last_path_component(std::string_view path, std::string_view separators) {
  while (!path.empty()) {
    const auto cut = path.find_last_of(separators);
    const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    path = cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut);
    // Trailing separators and "." parts are skipped by cutting again: "lib/a.dart/./" yields
    // "a.dart".
    if (name.empty() || name == ".") continue;
    if (name == "..") return std::nullopt;
    return name;
  }
  return std::nullopt;
}

std::string_view stem_of(std::string_view name) {
  const auto dot = name.rfind('.');
  // A dot at index 0 keeps ".env" whole, while "a.b.c" gives "a.b".
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

}  // namespace zorv::test_agent
