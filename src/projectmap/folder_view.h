#pragma once
// The map by folder, as the map panel draws it: one entry per folder holding source files, with its
// lines, file count and main layer, and the imports between files merged into one weighted arrow per
// ordered pair of folders. Small beside the whole map, so the drawing can start from it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "projectmap/model.h"

namespace zorv::projectmap {

// The order of layers that settles a tie for a folder's main layer; other layers come after them.
inline constexpr std::string_view kLayerOrder[] = {"ui", "state", "service", "model", "config", "test", "other"};

struct MapFolder {
  std::string path;  // the folder of its files' ids, "" for the project's own folder
  std::string name;  // its last component; the root's name (or "/") for ""
  std::uint64_t loc = 0;
  std::string layer;  // the layer holding most of its lines
  std::uint64_t files = 0;
  bool operator==(const MapFolder&) const = default;
};

struct FolderArrow {
  std::uint32_t from = 0;  // indexes into the folders
  std::uint32_t to = 0;
  std::uint64_t weight = 0;  // edges from files of one folder to files of the other
  bool operator==(const FolderArrow&) const = default;
};

struct FolderMap {
  std::vector<MapFolder> folders;  // in the order their first file appears
  std::vector<FolderArrow> arrows;  // in the order their first edge appears
};

// Folders in node order; edges between files of one folder, or naming a file that is no node, left out.
FolderMap folders_of(const ProjectMap& m);

// The map's summary (generated_at, root_name, totals, languages, layers), "file_count", "folders" as
// {path, name, loc, layer, files} and "arrows" as one string: a group per source folder, "from:to to
// …", groups separated by ";", each target a folder index written as its gap from the target before
// it in the group (the first as it is), followed by ",weight" unless the weight is 1.
std::string write_folder_view_json(const ProjectMap& m);

// What project_map_get and project_map_build answer.
enum class MapView { Whole, Folders };
// The "view" argument: absent is the whole map, "folders" the folder view, anything else refused.
Result<MapView> map_view_named(const std::optional<std::string>& name);
// The map's text in that view.
std::string map_view_text(const ProjectMap& m, MapView view);

}  // namespace zorv::projectmap
