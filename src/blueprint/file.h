#pragma once
// The project's blueprint, `.zorv/blueprint.md`, read and written whole. (The worker's prompt reads it
// on its own: this module builds on the worker's provider plumbing, so the worker cannot include it.)
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zorv::blueprint {

inline constexpr std::string_view kBlueprintFile = "blueprint.md";
// The text a finishing generation replaced, so a save made meanwhile is not lost.
inline constexpr std::string_view kBlueprintBackupFile = "blueprint.md.bak";

// The whole text; none when the project has no regular file there (a folder, a missing project, a
// link leading out of the project). Io when it cannot be read or is not UTF-8.
Result<std::optional<std::string>> read_blueprint(std::string_view project_path);

// Creates `.zorv` when missing and replaces the file whole, atomically. A linked `.zorv` or
// blueprint, or a `.zorv` outside the project, is refused. Failures are Io errors.
Status write_blueprint(std::string_view project_path, std::string_view text);

// write_blueprint, first keeping the text it replaces (when there is one and it differs) as
// `.zorv/blueprint.md.bak`.
Status replace_blueprint_keeping_backup(std::string_view project_path, std::string_view text);

}  // namespace zorv::blueprint
