#pragma once
// The file explorer's reads and saves of project files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zorv::files {

inline constexpr std::uintmax_t kEditorMaxBytes = 2'000'000;

// The text of a project file for the editor.
Result<std::string> read_project_file(const std::filesystem::path& project_path, std::string_view path);
// Saves a project file, creating its folders.
Status write_project_file(const std::filesystem::path& project_path, std::string_view path, std::string_view content);

}  // namespace zorv::files
