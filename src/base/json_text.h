#pragma once
// How argument and record readers describe a JSON value they refuse, in the texts the UI has always
// shown ("invalid type: string \"x\", expected a boolean").
#include <string>
#include <string_view>

#include "base/json.h"

namespace zorv {

// "null", "boolean `true`", "integer `-1`", "floating point `1.5`", "string \"…\"", "sequence", "map".
std::string describe_json_value(const Json& v);
// "invalid type: {described value}, expected {expected}".
std::string invalid_type_text(const Json& found, std::string_view expected);

}  // namespace zorv
