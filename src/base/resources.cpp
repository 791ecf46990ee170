/*
 * Finds an embedded resource by binary search over all_resources(), which therefore must stay
 * sorted by name. resource_text turns a miss into an empty view.
 */
#include "base/resources.h"

#include <algorithm>

namespace zorv {

std::optional<std::string_view> find_resource(std::string_view name) {
  const auto all = all_resources();
  const auto it = std::lower_bound(all.begin(), all.end(), name,
                                   [](const Resource& r, std::string_view n) { return r.name < n; });
  if (it == all.end() || it->name != name) return std::nullopt;
  return it->bytes;
}

std::string_view resource_text(std::string_view name) { return find_resource(name).value_or(std::string_view{}); }

}  // namespace zorv
