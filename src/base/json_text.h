#pragma once
// How argument and record readers describe a JSON value they refuse, in the texts the UI has always
// shown ("invalid type: string \"x\", expected a boolean").
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace zorv {

// "null", "boolean `true`", "integer `-1`", "floating point `1.5`", "string \"…\"", "sequence", "map".
std::string describe_json_value(const Json& v);
// "invalid type: {described value}, expected {expected}".
std::string invalid_type_text(const Json& found, std::string_view expected);

// Fields of a record the UI sent, read as a derived reader would; the error is the reason alone
// ("missing field `key`" or the invalid-type text), which the caller puts into its rejection.
// A required text field.
std::expected<std::string, std::string> text_field(const Json& object, std::string_view key);
// A text field that may be absent (empty text then); null is refused like any other non-text.
std::expected<std::string, std::string> text_field_or_empty(const Json& object, std::string_view key);
// A text field that may be absent or null (nothing then).
std::expected<std::optional<std::string>, std::string> optional_text_field(const Json& object, std::string_view key);
// A list of texts that may be absent or null (nothing then); a given list is kept as it is.
std::expected<std::optional<std::vector<std::string>>, std::string> optional_text_list(const std::optional<Json>& v);

}  // namespace zorv
