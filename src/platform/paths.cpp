/*
 * Finds per-user folders from the environment, with the password database as a fallback. home_dir
 * accepts HOME, then USERPROFILE, only when the value is non-empty, absolute and valid UTF-8.
 * app_data_dir joins the identifier to XDG_DATA_HOME or to a home's .local/share.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>
#include <string>

#include "base/utf8.h"

namespace zorv::platform {

std::optional<std::string> env_var(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

std::optional<std::filesystem::path> home_dir() {
  for (const char* name : {"HOME", "USERPROFILE"}) {
    auto v = env_var(name);
    if (v && !v->empty() && std::filesystem::path(*v).is_absolute() && is_valid_utf8(*v)) return std::filesystem::path(*v);
  }
  return std::nullopt;
}

namespace {

// The account's home folder from the password database.
std::optional<std::filesystem::path> account_home_dir() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the limit is indeterminate; 16384 bytes are used then.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  // found stays null when no entry matches the uid; an empty pw_dir also counts as no home.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir ||
      !*found->pw_dir)
    return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

}  // namespace

std::optional<std::filesystem::path> app_data_dir(std::string_view app_identifier) {
  // A slash, "." or ".." would not name one folder directly inside base, so they are refused.
  if (is_blank(app_identifier) || app_identifier.find('/') != std::string_view::npos ||
      app_identifier == "." || app_identifier == "..")
    return std::nullopt;
  std::filesystem::path base;
  // Unlike home_dir, this value is not checked for valid UTF-8.
  if (auto xdg = env_var("XDG_DATA_HOME"); xdg && !xdg->empty() && std::filesystem::path(*xdg).is_absolute()) {
    base = *xdg;
  } else if (auto home = home_dir()) {
    base = *home / ".local" / "share";
  } else if (auto account = account_home_dir()) {
    base = *account / ".local" / "share";
  } else {
    return std::nullopt;
  }
  return base / std::string(app_identifier);
}

}  // namespace zorv::platform
