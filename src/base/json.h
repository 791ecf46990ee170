#pragma once
#include <nlohmann/json.hpp>

namespace zorv {
// Bodies keep their members in insertion order everywhere (requests to providers, replies, files).
using Json = nlohmann::ordered_json;
}  // namespace zorv
