#pragma once
// The project map: one node per source file with its language, layer, size, symbols and project
// imports, the import edges and the counts per language and layer. Stored compactly as
// .zorv/project-map.json inside the project.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace zorv::projectmap {

struct Symbol {
  std::string name;
  std::string kind;  // function, class, component, view, struct, enum, widget
  bool operator==(const Symbol&) const = default;
};

struct MapNode {
  std::string id;  // project-relative path, "/" between components
  std::string name;
  std::string lang;   // dart, kotlin, java, swift, ts, js
  std::string layer;  // test, config, ui, state, service, model, other
  std::uint64_t loc = 0;
  std::vector<Symbol> symbols;       // at most 40, in line order
  std::vector<std::string> imports;  // ids of project files, in the order found, no repeats
  bool operator==(const MapNode&) const = default;
};

struct MapEdge {
  std::string from;
  std::string to;
  bool operator==(const MapEdge&) const = default;
};

struct ProjectMap {
  std::string generated_at;  // whole unix seconds as decimal text
  std::string root_name;
  std::uint64_t total_files = 0;
  std::uint64_t total_loc = 0;
  std::map<std::string, std::uint64_t> languages;  // ascending byte order
  std::map<std::string, std::uint64_t> layers;
  std::vector<MapNode> nodes;
  std::vector<MapEdge> edges;
  bool operator==(const ProjectMap&) const = default;
};

void to_json(Json& j, const Symbol& s);
void to_json(Json& j, const MapNode& n);
void to_json(Json& j, const MapEdge& e);
void to_json(Json& j, const ProjectMap& m);

// The opening of the map's compact form: "{" and the fields before the nodes, no closing brace.
void append_map_summary(std::string& out, const ProjectMap& m);
// The compact form written to the file (same text as Json(map).dump()).
std::string write_project_map_json(const ProjectMap& m);
// Strict reading: every key present with its type, counts unsigned 64-bit, no duplicate keys, nothing
// but JSON white space after the document. Unknown keys are ignored. Anything else → none.
std::optional<ProjectMap> parse_project_map_json(std::string_view text);

// <project>/.zorv/project-map.json
std::string project_map_path(const std::string& project_path);

// Writes the map through a temporary file renamed over the old one. Refuses to write through a
// linked .zorv or map file, or a .zorv that resolves outside the project.
Status save_project_map(const std::string& project_path, const ProjectMap& m);
// The same for the map's text as write_project_map_json gave it.
Status save_project_map_text(const std::string& project_path, std::string_view text);
// None when the file is absent, leads out of the project through a link, or is not a valid map; an
// error when it exists but cannot be read as UTF-8 text.
Result<std::optional<ProjectMap>> load_project_map(const std::string& project_path);

}  // namespace zorv::projectmap
