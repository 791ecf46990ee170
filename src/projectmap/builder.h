#pragma once
// Builds the project map of a folder from plain text tests on paths, whole files and trimmed lines:
// no parser, no model, no child process.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/fs.h"
#include "projectmap/model.h"

namespace zorv::projectmap {

// The walk stops once it has collected more than this many files (see walk_project_files).
inline constexpr std::size_t kWalkLimit = 6000;
inline constexpr std::size_t kMaxSymbols = 40;
inline constexpr std::size_t kMaxImports = 30;

// Walks the project depth first, each folder's entries in byte order of their names, and hands
// `visit` every entry that is not a folder, its relative path ("/" between components, raw bytes)
// in `rel`, while its folder is open.
// Build, vendor and hidden folders are skipped; a folder is listed at most once (links back to an
// enclosing folder end there), and links to folders outside the root are not followed. A folder
// whose listing pushes the list past kWalkLimit stops; each enclosing folder adds at most one more.
void walk_project_files(const std::filesystem::path& root, const std::function<void(const platform::WalkEntry&)>& visit);

// Walks, reads and classifies the project and saves the map into its .zorv folder.
Result<ProjectMap> build_project_map(const std::string& project_path);
// The same, answered as the text saved (the map's compact JSON).
Result<std::string> build_project_map_text(const std::string& project_path);

// The per-file rules, exposed for tests.
std::optional<std::string_view> language_for_extension(std::string_view lower_ext);
std::string_view layer_for(std::string_view lower_id, std::string_view text);
std::optional<std::string_view> ident_after_keyword(std::string_view line, std::string_view keyword);
std::string_view trim_dart_suffix(std::string_view target);
// Symbols of one file's text, at most kMaxSymbols.
std::vector<Symbol> symbols_of(std::string_view lang, std::string_view text);
// The base names its lines import, one per line that gives one, in order (no resolution, no limit).
std::vector<std::string> import_base_names(std::string_view lang, std::string_view text);
// Stem and extension of a file name; a name without "." or a dot file without another "." has no
// extension.
struct NameParts {
  std::string_view stem;
  std::optional<std::string_view> extension;
};
NameParts split_file_name(std::string_view name);

}  // namespace zorv::projectmap
