/*
 * Implements the window's decisions that need no window, as string tests and one directory scan.
 * is_own_page and may_load_in_view both rest on has_origin, which compares a prefix and then the
 * character right after it. may_load_in_view adds empty frames and loopback pages. composites only
 * looks for a render node's name.
 */
#include "platform/shell_rules.h"

#include "platform/opener.h"

namespace zorv::platform {

bool opens_with_system(std::string_view address, std::string_view target) {
  return target == "_blank" && is_openable_url(address);
}

namespace {

// True when uri is origin itself or origin followed by a path, query or fragment: "zorv://app.evil"
// or "zorv://app@host" must not pass as "zorv://app".
bool has_origin(std::string_view uri, std::string_view origin) {
  if (!uri.starts_with(origin)) return false;
  if (uri.size() == origin.size()) return true;
  const char next = uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

}  // namespace

bool is_own_page(std::string_view uri, bool allow_dev_server) {
  return has_origin(uri, kUiOrigin) || (allow_dev_server && has_origin(uri, kDevServerOrigin));
}

bool may_load_in_view(std::string_view uri, bool allow_dev_server) {
  // Empty frames are let in whether they are blank or carry inline content.
  if (is_own_page(uri, allow_dev_server) || uri == "about:blank" || uri == "about:srcdoc") return true;
  constexpr std::string_view loopback = "http://127.0.0.1";
  if (!uri.starts_with(loopback)) return false;
  std::string_view rest = uri.substr(loopback.size());
  if (rest.starts_with(':')) {
    rest.remove_prefix(1);
    const auto digits = rest.find_first_not_of("0123456789");
    if (digits == 0 || rest.empty()) return false;
    rest.remove_prefix(digits == std::string_view::npos ? rest.size() : digits);
  }
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool composites(const std::filesystem::path& dri_dir) {
  std::error_code ec;
  // A missing or unreadable folder sets ec, which ends the loop, and the answer is false.
  for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with("renderD")) return true;
  return false;
}

}  // namespace zorv::platform
