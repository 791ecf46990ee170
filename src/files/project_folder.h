#pragma once
// What every walk of a project and every view of its root agree on: which folders are never
// opened, and what the root is called.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/fs.h"

namespace zorv::files {

// Folders no project walk opens: version control, tool caches, build output, vendored packages and
// the program's own .zorv, besides every name beginning with ".". Compared exactly, whole name.
bool is_skipped_project_folder(std::string_view name);
// The same rule as a walk's skip test: a folder of one of those names.
bool skips_project_entry(std::string_view name, bool is_dir);

// Hands `visit` every entry of the project that is no folder, while its folder is open (so it can be
// read relative to it: platform::read_regular_file_at with folder_fd and name). Depth first, each
// folder's entries in byte order of their names; skipped folders are not opened, a folder is listed at
// most once (link cycles end) and folder links out of the root are not followed. The folder whose
// listing takes the count past `limit` stops there, and no further folder is listed: at most
// limit + 1 files.
void for_each_project_file(const std::filesystem::path& root, std::size_t limit,
                           const std::function<void(const platform::WalkEntry&)>& visit);

// The name of the folder a project path opens: the last component of its canonical path ("" for
// the file-system root), or, when the path names nothing, its last component as written ("" when
// it has none). Bytes that are not UTF-8 are replaced.
std::string project_root_name(std::string_view project_path);

}  // namespace zorv::files
