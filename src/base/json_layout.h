#pragma once
// A JSON document laid out one member per line, token by token from the valid text: keys, strings and
// numbers stay as written (a repeated key, "1.0e5"), only white space changes. The indent is one
// space a level, as the JSON library writes it. The secret scanner reads key/value lines, and in a
// minified document the first key would take the whole rest of it as its value.
#include <string>
#include <string_view>

namespace zorv {

// The text laid out; given back unchanged when it is no JSON object or array the library accepts,
// holds a NUL, or nests deeper than the library's writer goes.
std::string one_member_per_line(std::string_view json);

}  // namespace zorv
