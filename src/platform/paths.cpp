#include "platform/paths.h"

#include <cstdlib>
#include <string>

#include "platform/utf8.h"

namespace zorv::platform {

std::optional<std::string> env_var(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

std::optional<std::filesystem::path> app_data_dir(std::string_view app_identifier) {
  if (is_blank(app_identifier) || app_identifier.find('/') != std::string_view::npos ||
      app_identifier == "." || app_identifier == "..")
    return std::nullopt;
  std::filesystem::path base;
  if (auto xdg = env_var("XDG_DATA_HOME"); xdg && !xdg->empty() && std::filesystem::path(*xdg).is_absolute()) {
    base = *xdg;
  } else if (auto home = env_var("HOME"); home && !home->empty()) {
    base = std::filesystem::path(*home) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  return base / std::string(app_identifier);
}

}  // namespace zorv::platform
