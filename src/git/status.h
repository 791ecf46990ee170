#pragma once
// The git panel's two read-only questions: the whole state of a repository in one record, and the
// staged and unstaged diff of one path. Neither fails because of git: a failed run contributes an
// empty value ("" branch, null remote, 0 distance, empty lists, an empty diff section).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/json_write.h"

namespace zorv::git {

struct GitFileChange {
  std::string path;    // exactly as git printed it: quotes and a rename's "old -> new" kept
  std::string status;  // untracked, added, copied, deleted, modified, renamed or conflicted
  bool staged = false;
};
void to_json(Json& j, const GitFileChange& c);

struct GitCommitInfo {
  std::string hash;
  std::string short_hash;  // "short"
  std::string message;     // subject line
  std::string author;
  std::string date;  // git's relative form ("2 hours ago")
};
void to_json(Json& j, const GitCommitInfo& c);

struct GitStatus {
  bool is_repo = false;
  std::string branch;
  std::optional<std::string> remote_url;
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;
  std::vector<GitFileChange> files;
  std::vector<std::string> branches;
  std::vector<GitCommitInfo> recent;
  bool clean = true;
};
void to_json(Json& j, const GitStatus& s);
// The same text as Json(s).dump(), written without building the document.
void write_json(JsonWriter& w, const GitStatus& s);

// ---- Readers of git's output, each one pass -------------------------------------------------------

struct Distance {
  std::uint32_t behind = 0;
  std::uint32_t ahead = 0;
  bool operator==(const Distance&) const = default;
};
// `rev-list --left-right --count`: exactly two white-space separated numbers, behind then ahead; each
// an unsigned 32-bit decimal with an optional "+", a bad one (overflow too) 0 alone. Else 0 and 0.
Distance parse_distance(std::string_view output);

// `status --porcelain`: one entry per line of 3 bytes or more; the index column decides unless it is
// a space or "?".
std::vector<GitFileChange> parse_porcelain(std::string_view output);

// `branch --format=%(refname:short)`: trimmed lines, empty ones dropped.
std::vector<std::string> parse_branches(std::string_view output);

// `log --pretty=format:%H%x1f%h%x1f%s%x1f%an%x1f%ar`: lines of exactly five fields split at U+001F.
std::vector<GitCommitInfo> parse_log(std::string_view output);

// ---- The questions -----------------------------------------------------------------------------------

inline constexpr std::string_view kNoDiff = "(no diff)";

// Not a repository: the empty record, and no git run. Otherwise six read-only runs, in order.
GitStatus git_status(const std::filesystem::path& project);

// "# staged" and the staged diff first, then "# unstaged" and the unstaged one; "(no diff)" when
// both are blank. `path` as the status list shows it (quoted names, "old -> new").
std::string git_diff(const std::filesystem::path& project, std::string_view path);

}  // namespace zorv::git
