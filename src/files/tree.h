#pragma once
// The project's folder tree for the file explorer, bounded by depth and an entry budget.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/json_write.h"

namespace zorv::files {

struct FileNode {
  std::string name;
  std::string path;  // relative to the project root as given; "" for the root
  bool dir = false;
  std::vector<FileNode> children;
};
void to_json(Json& j, const FileNode& n);
// The same text as Json(n).dump(), written without building the document.
void write_json(JsonWriter& w, const FileNode& n);

inline constexpr std::size_t kTreeEntryBudget = 12000;
inline constexpr unsigned kTreeMaxDepth = 12;

// One folder's listing, recursing into subfolders: folders first, then files, each sorted by
// lower-cased name (names alike in lower case in byte order). The skipped project folders are left
// out. Every entry read costs one unit of `budget`, skipped folders too. Folder links that lead out
// of the root or back into a folder being walked are shown without children.
std::vector<FileNode> walk_project_tree(const std::filesystem::path& root, const std::filesystem::path& folder,
                                        unsigned depth, std::size_t& budget);

// The root node of the project's tree, named after the folder the path opens; "Not a directory: {}"
// when the project path is no folder. `cut`, when given, tells whether the budget ran out or a folder
// lay below the depth limit, so that the tree may lack entries the folder holds.
Result<FileNode> project_tree(const std::filesystem::path& project_path, bool* cut = nullptr);

// The project's tree and whether its limits left entries out; written as the root node with a last
// member "cut".
struct MarkedTree {
  FileNode root;
  bool cut = false;
};
Result<MarkedTree> marked_project_tree(const std::filesystem::path& project_path);
void write_json(JsonWriter& w, const MarkedTree& t);

}  // namespace zorv::files
