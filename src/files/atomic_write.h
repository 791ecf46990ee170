#pragma once
// Whole-file writes that never leave a torn file: the bytes go to a temporary file in the same
// folder, which is then renamed over the target.
#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace zorv::files {

// Writes `bytes` as the whole content of `target`. An existing target keeps its mode bits; a link
// is written through (its final target is replaced). On failure the target is unchanged and no
// temporary file is left. Errors are Io errors with the system's text.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

}  // namespace zorv::files
