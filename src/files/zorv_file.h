#pragma once
// Files of the project's own `.zorv` folder (blueprint, backups): read only as regular files that lie
// inside the project, written whole and atomically, never through a link.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zorv::files {

inline constexpr std::string_view kZorvDir = ".zorv";

// <project>/.zorv/<name>
std::filesystem::path zorv_file_path(std::string_view project_path, std::string_view name);

// The bytes of <project>/.zorv/<name>. None when there is no regular file there: missing, a folder, a
// pipe or a device (never opened: a read could wait forever), or a link whose target lies outside the
// project (a cloned project's `.zorv/x -> ~/.ssh/id_rsa` is no file). Io when reading fails.
Result<std::optional<std::string>> read_zorv_file(std::string_view project_path, std::string_view name);

// Creates `.zorv` (with missing parents) and replaces <name> whole through a temporary file renamed
// over it. Refused, as an Io error "refusing to write {what}: {path} is a link|is outside the
// project": a linked `.zorv`, a linked target, or a `.zorv` that resolves outside the project.
Status write_zorv_file(std::string_view project_path, std::string_view name, std::string_view bytes,
                       std::string_view what);

}  // namespace zorv::files
