#pragma once
// The worker's file tools: read with line numbers, write, patch with SEARCH/REPLACE blocks, list a
// folder and search the text of files. Paths are already resolved by resolve_project_path.
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace zorv::worker {

// Never entered or shown by the listing and the search (besides every name beginning with ".").
inline constexpr std::array<std::string_view, 7> kWorkerSkipDirs = {"node_modules", "build", ".dart_tool", ".gradle",
                                                                    "Pods",         "target", "dist"};
bool is_worker_skipped(std::string_view name);

inline constexpr unsigned kWalkMaxDepth = 7;
inline constexpr std::size_t kListEntryLimit = 400;
inline constexpr std::size_t kSearchShownLines = 80;


// "read {path}: {system text}" on failure, also for text that is not UTF-8.
Result<std::string> read_file_text(const std::filesystem::path& path);
// The first `keep` bytes of a file's text (the whole text when it is no longer), for a reader that
// shows no more: the whole file is still checked to be UTF-8, but only its start is held in memory.
// Fails as read_file_text does. `size`, when given, gets the number of bytes the file held.
Result<std::string> read_file_head(const std::filesystem::path& path, std::size_t keep, std::size_t* size = nullptr);
// "{n} | {line}\n" per line, counted from 1.
std::string number_lines(std::string_view text);
// Whole-file write through a temporary file renamed over the target; "write {path}: {system text}".
Status write_file_text(const std::filesystem::path& path, std::string_view text);

// Applied to each content line of a diff before it is used; lets the caller fill in vault values
// while error messages keep quoting the diff as written.
using DiffLineExpander = std::function<std::string(std::string_view)>;

// Patches `old_text` with the SEARCH/REPLACE blocks of `diff`. Errors are the three diff messages;
// a SEARCH marker inside an open REPLACE part is rejected as a block not closed.
Result<std::string> apply_search_replace(std::string_view old_text, std::string_view diff,
                                         const DiffLineExpander& expand = nullptr);

// Whether some line of the diff opens a SEARCH block. A diff with none patches nothing.
bool has_search_block(std::string_view diff);

// Entries below `folder` ("{relative path}" plus "/" for folders), in walk order (each folder's
// entries in byte order of their names). Folder links out of `project_root` or back into the walk
// are shown but not entered.
std::vector<std::string> list_project_files(const std::filesystem::path& project_root,
                                            const std::filesystem::path& folder, bool recursive);
// Sorted by bytes and joined with "\n"; "(empty)" when there are none.
std::string join_listing(std::vector<std::string> entries);

struct SearchPattern {
  std::string text;
  bool case_insensitive = false;
};
// A leading "(?i)" (on a parameter longer than 3 bytes) makes the search case-insensitive; the rest
// is literal text, never a regular expression.
SearchPattern parse_search_pattern(std::string_view regex);

// "{relative path}:{line number}: {trimmed line}" per matching line, in walk order (each folder's
// entries in byte order of their names); stops soon after 80 lines. `file_pattern` "*.ext" limits the files searched; anything else limits nothing.
std::vector<std::string> search_project_files(const std::filesystem::path& project_root,
                                              const std::filesystem::path& folder, const SearchPattern& pattern,
                                              std::string_view file_pattern);
// The first 80 lines joined with "\n"; "No matches found." when there are none.
std::string join_search_results(const std::vector<std::string>& lines);

// Whether base/relative names an existing folder.
bool is_dir_under(const std::filesystem::path& base, std::string_view relative);

}  // namespace zorv::worker
