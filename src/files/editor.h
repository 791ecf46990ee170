#pragma once
// The file explorer's reads and saves of project files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zorv::files {

inline constexpr std::uintmax_t kEditorMaxBytes = 2'000'000;

// The text of a project file for the editor.
Result<std::string> read_project_file(const std::filesystem::path& project_path, std::string_view path);
// The refusal of a save whose file no longer holds the text the writer expected to replace.
inline constexpr std::string_view kChangedOnDisk = "The file changed on disk since it was read.";

// Saves a project file, creating its folders. With `expected`, only while the file still holds
// exactly that text: otherwise nothing is written and the error is kChangedOnDisk.
Status write_project_file(const std::filesystem::path& project_path, std::string_view path, std::string_view content,
                          std::optional<std::string_view> expected = std::nullopt);

}  // namespace zorv::files
