#pragma once
// A new project's folder: `<parent>/<name made safe>/.zorv`, created only where nothing is yet.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zorv::blueprint {

// The trimmed name with every character that is neither a letter, a digit (in the Unicode sense) nor
// "-" replaced by "_"; "Project name is empty" when nothing is left.
Result<std::string> project_folder_name(std::string_view name);

// Asked for the parent folder when `parent_dir` is absent or blank.
using DefaultParent = std::function<Result<std::string>()>;

// Creates the parent folder (with its missing parents), then the project folder with one mkdir
// ("Folder already exists: {path}" when anything, a dangling link included, has that name), then its
// `.zorv` folder; returns the project folder's path. Nothing else is created or registered.
Result<std::string> scaffold_project(const std::optional<std::string>& parent_dir, std::string_view name,
                                     const DefaultParent& default_parent);

}  // namespace zorv::blueprint
