#pragma once
// The one rule that keeps a path from the UI or the model inside its project: every such path goes
// through resolve_project_path before any use, and a writer creates missing folders only with
// create_parent_folders.
//
//   auto target = resolve_project_path(project, path);        // "path escapes project root", or Io
//   create_parent_folders(project, *target);                   // Io on failure
//   platform::write_atomic(*target, bytes);
#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace zorv::files {

inline constexpr std::string_view kPathEscapesRoot = "path escapes project root";

// Resolves `path` against `root` (an absolute path replaces the root; "" is the root itself) one
// component at a time, as the system would: links are followed (a dangling link as far as its
// target), "." is dropped and ".." takes back one component. Refused with "path escapes project
// root": a step that leaves the root once the path is inside it (also when a later step comes
// back), a ".." after a component that does not exist or is no folder, a result outside the root,
// a NUL. A link cycle or a root that cannot be made canonical is an Io error. Returns the canonical
// in-root path: its existing part has no links, and what is missing follows it.
Result<std::filesystem::path> resolve_project_path(const std::filesystem::path& root, std::string_view path);

// A path a model wrote, resolved as resolve_project_path does after two readings a model means: "\"
// separates folders as on Windows, and a drive ("C:…") or the home folder ("~" first) is a place
// outside the project, refused as such rather than made into folders of those names.
Result<std::filesystem::path> resolve_model_path(const std::filesystem::path& root, std::string_view path);

// The entry a path names, itself: the same check and refusals as resolve_project_path, but a link
// as the last component stays the link (its folder resolved). For removing an entry, never what a
// link points at.
Result<std::filesystem::path> resolve_project_entry(const std::filesystem::path& root, std::string_view path);

// Creates the missing folders above a path returned by resolve_project_path, one at a time below
// the canonical root and never through a link, so nothing is created outside the root. Io errors.
Status create_parent_folders(const std::filesystem::path& root, const std::filesystem::path& resolved);

}  // namespace zorv::files
