#pragma once
// Removing one directory entry that is not a folder.
#include <filesystem>

#include "base/error.h"

namespace zorv::platform {

// Removes a file or a link (the link itself, never what it points at). A folder, even an empty one,
// is refused by the system and stays; the error is Io with the system's text.
Status unlink_entry(const std::filesystem::path& path);

}  // namespace zorv::platform
