#pragma once
// Unicode case mapping (ICU), with an ASCII fast path.
#include <string>
#include <string_view>

namespace zorv::platform {

// Full lower-case mapping of UTF-8 text, independent of the locale.
std::string to_lower(std::string_view s);

}  // namespace zorv::platform
