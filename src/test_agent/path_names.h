#pragma once
// File names taken from path texts: the last component and its stem, as the test agent names its
// test cases and test files after them.
#include <optional>
#include <string_view>

namespace zorv::test_agent {

// The last component of the path: empty and "." components are passed over; nothing when there is
// none or it is "..". Any of `separators` separates components.
std::optional<std::string_view> last_path_component(std::string_view path, std::string_view separators);

// The name without its last extension; a name whose only dot is its first character keeps it whole.
std::string_view stem_of(std::string_view name);

}  // namespace zorv::test_agent
