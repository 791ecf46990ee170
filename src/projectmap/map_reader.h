#pragma once
// Reading the stored map in one pass over its text, without a JSON document in between.
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "projectmap/model.h"

namespace zorv::projectmap {

// What a successful read keeps. Both check the whole file alike; Outline leaves the nodes' imports
// and the edges empty, for readers that show neither.
enum class MapParts { Whole, Outline };

// The strict reading of parse_project_map_json. Shapes the one-pass reader leaves alone (keys the
// records do not name, \u escapes, texts that are not UTF-8) are decided by the document reader.
std::optional<ProjectMap> read_project_map(std::string_view text, MapParts parts);

// The same strict reading through a whole JSON document: the fallback, and the reference in tests.
std::optional<ProjectMap> read_project_map_document(std::string_view text);

// load_project_map keeping only `parts`.
Result<std::optional<ProjectMap>> load_project_map_parts(const std::string& project_path, MapParts parts);

}  // namespace zorv::projectmap
