#pragma once
// The few file operations of a run: listing a folder, removing what the run made.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace zorv::test_agent {

// A path holding a NUL names no file: the system would read it only up to the NUL, so it could name
// another one. Every operation here refuses such a path.
bool names_nothing(const std::filesystem::path& path);

// The names in a folder, in byte order; none when it cannot be listed.
std::vector<std::string> list_folder_names(const std::filesystem::path& folder);

// Whether anything is at the path, links followed (a dangling link is nothing).
bool entry_exists(const std::filesystem::path& path);

// Removes a file or link itself; errors are ignored.
void remove_entry(const std::filesystem::path& path);

}  // namespace zorv::test_agent
