#pragma once
// What every walk of a project and every view of its root agree on: which folders are never
// opened, and what the root is called.
#include <string>
#include <string_view>

namespace zorv::files {

// Folders no project walk opens: version control, tool caches, build output, vendored packages and
// the program's own .zorv, besides every name beginning with ".". Compared exactly, whole name.
bool is_skipped_project_folder(std::string_view name);

// The name of the folder a project path opens: the last component of its canonical path ("" for
// the file-system root), or, when the path names nothing, its last component as written ("" when
// it has none). Bytes that are not UTF-8 are replaced.
std::string project_root_name(std::string_view project_path);

}  // namespace zorv::files
