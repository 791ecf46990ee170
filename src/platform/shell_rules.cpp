#include "platform/shell_rules.h"

namespace zorv::platform {

bool is_system_openable(std::string_view address) {
  if (address.empty()) return false;
  for (auto prefix : kSystemOpenPrefixes)
    if (address.starts_with(prefix)) return true;
  return false;
}

bool opens_with_system(std::string_view address, std::string_view target) {
  return target == "_blank" && is_system_openable(address);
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

}  // namespace zorv::platform
