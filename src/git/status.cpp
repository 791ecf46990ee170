/*
 * Gathers the git panel's state and a file's diff by running read-only git queries and parsing
 * their text. git_status runs its queries one after another through output_or_empty, so a failing
 * query leaves its field at the default. The parse_ functions turn each output into fields, and
 * to_json and write_json give the result the same keys. git_diff reads a panel path back into
 * names and runs two diffs at the top of the work tree.
 */
#include "git/status.h"

#include <charconv>

#include "base/utf8.h"
#include "git/panel_path.h"
#include "git/runner.h"

namespace zorv::git {

void to_json(Json& j, const GitFileChange& c) {
  j = Json{{"path", c.path}, {"status", c.status}, {"staged", c.staged}};
}

void to_json(Json& j, const GitCommitInfo& c) {
  j = Json{{"hash", c.hash}, {"short", c.short_hash}, {"message", c.message}, {"author", c.author}, {"date", c.date}};
}

void to_json(Json& j, const GitStatus& s) {
  j = Json::object();
  j["is_repo"] = s.is_repo;
  j["branch"] = s.branch;
  j["remote_url"] = s.remote_url ? Json(*s.remote_url) : Json(nullptr);
  j["ahead"] = s.ahead;
  j["behind"] = s.behind;
  j["files"] = s.files;
  j["branches"] = s.branches;
  j["recent"] = s.recent;
  j["clean"] = s.clean;
}

// Writes the same keys as the to_json overloads, streaming them instead of building a Json value
// first.
void write_json(JsonWriter& w, const GitStatus& s) {
  w.begin_object();
  w.field("is_repo", s.is_repo).field("branch", s.branch).field("remote_url", s.remote_url);
  w.field("ahead", s.ahead).field("behind", s.behind);
  w.key("files").begin_array();
  for (const auto& f : s.files)
    w.begin_object().field("path", f.path).field("status", f.status).field("staged", f.staged).end_object();
  w.end_array();
  w.key("branches").strings(s.branches);
  w.key("recent").begin_array();
  for (const auto& c : s.recent) {
    w.begin_object().field("hash", c.hash).field("short", c.short_hash).field("message", c.message);
    w.field("author", c.author).field("date", c.date).end_object();
  }
  w.end_array();
  w.field("clean", s.clean);
  w.end_object();
}

namespace {

// Calls `each` with every line: cut at "\n", a "\r" before it dropped, a last line without "\n" kept.
template <class F>
void for_each_line(std::string_view text, F&& each) {
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line);
  }
}

// Byte length of the UTF-8 sequence a lead byte starts; a continuation or invalid byte counts as
// 1, so the scan always advances.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

// The next word of `rest` (Unicode white space separates words); empty when only white space is left.
std::string_view next_word(std::string_view& rest) {
  rest = trim_start_white_space(rest);
  std::size_t end = 0;
  while (end < rest.size()) {
    const auto tail = rest.substr(end);
    // Stops at the first white-space character, where trimming would shorten the tail; stepping by
    // whole sequences keeps each test on a character boundary.
    if (trim_start_white_space(tail).size() != tail.size()) break;
    end += utf8_length(static_cast<unsigned char>(rest[end]));
  }
  // A sequence cut short at the end of the text can step past it; the clamp keeps substr and
  // remove_prefix in range.
  end = std::min(end, rest.size());
  const auto word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

std::uint32_t read_count(std::string_view word) {
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
  // Empty text, a sign other than one leading "+", trailing characters, or a value above the
  // uint32 range all give 0: "+3" is 3, while "3x" and "-3" are 0.
  if (word.empty() || ec != std::errc{} || end != word.data() + word.size()) return 0;
  return n;
}

std::string_view change_status(char code) {
  switch (code) {
    case '?': return "untracked";
    case 'A': return "added";
    case 'C': return "copied";
    case 'D': return "deleted";
    case 'M': return "modified";
    case 'R': return "renamed";
    case 'U': return "conflicted";
    // Any other code, such as T for a type change, is shown as modified.
    default: return "modified";
  }
}

std::string output_or_empty(const std::filesystem::path& project, const std::vector<std::string>& args) {
  auto out = run_git(project, args, RunKind::ReadOnly);
  return out ? std::move(*out) : std::string{};
}

}  // namespace

Distance parse_distance(std::string_view output) {
  std::string_view rest = output;
  const auto first = next_word(rest);
  const auto second = next_word(rest);
  // The output must be exactly two words, the left count and then the right count. Anything else
  // gives the default Distance, including the empty text of a failed run when there is no
  // upstream.
  if (first.empty() || second.empty() || !next_word(rest).empty()) return {};
  return {read_count(first), read_count(second)};
}

std::vector<GitFileChange> parse_porcelain(std::string_view output) {
  std::vector<GitFileChange> files;
  for_each_line(output, [&](std::string_view line) {
    if (line.size() < 3) return;
    const char x = line[0];
    // X is the index column and Y the work tree column. ' ' or '?' in X means nothing is staged,
    // so Y gives the status and the entry is unstaged: " M a" is unstaged, "M  a" staged, and "MM
    // a" gives one staged entry.
    const bool from_work_tree = x == ' ' || x == '?';
    // The path starts after the two codes and a space, and it is kept as git printed it, quotes
    // and arrows included, for read_panel_path.
    files.push_back({std::string(line.substr(3)), std::string(change_status(from_work_tree ? line[1] : x)),
                     !from_work_tree});
  });
  return files;
}

std::vector<std::string> parse_branches(std::string_view output) {
  std::vector<std::string> branches;
  for_each_line(output, [&](std::string_view line) {
    const auto name = trim_white_space(line);
    if (!name.empty()) branches.emplace_back(name);
  });
  return branches;
}

std::vector<GitCommitInfo> parse_log(std::string_view output) {
  std::vector<GitCommitInfo> commits;
  for_each_line(output, [&](std::string_view line) {
    std::string_view fields[5];
    std::size_t n = 0;
    for (;;) {
      const auto sep = line.find('\x1f');
      // Checked before storing, so a line with a sixth field is dropped instead of writing past
      // the array.
      if (n == 5) return;  // a sixth field
      fields[n++] = line.substr(0, sep);
      if (sep == std::string_view::npos) break;
      line.remove_prefix(sep + 1);
    }
    // The format puts a 0x1f byte between hash, short hash, subject, author and relative date; a
    // line with fewer than five fields is skipped.
    if (n != 5) return;
    commits.push_back({std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), std::string(fields[3]),
                       std::string(fields[4])});
  });
  return commits;
}

GitStatus git_status(const std::filesystem::path& project) {
  GitStatus s;
  // Not a repository: every other field keeps its default.
  if (!is_git_repo(project)) return s;
  s.is_repo = true;
  s.branch = trim_white_space(output_or_empty(project, {"rev-parse", "--abbrev-ref", "HEAD"}));
  const auto remote = output_or_empty(project, {"config", "--get", "remote.origin.url"});
  if (const auto url = trim_white_space(remote); !url.empty()) s.remote_url = std::string(url);
  const auto distance =
      parse_distance(output_or_empty(project, {"rev-list", "--left-right", "--count", "@{upstream}...HEAD"}));
  s.behind = distance.behind;
  s.ahead = distance.ahead;
  s.files = parse_porcelain(output_or_empty(project, {"status", "--porcelain"}));
  s.branches = parse_branches(output_or_empty(project, {"branch", "--format=%(refname:short)"}));
  // At most the 20 newest commits reachable from HEAD.
  s.recent = parse_log(output_or_empty(project, {"log", "-20", "--pretty=format:%H%x1f%h%x1f%s%x1f%an%x1f%ar"}));
  s.clean = s.files.empty();
  return s;
}

std::string git_diff(const std::filesystem::path& project, std::string_view path) {
  // A rename passes both names, so each diff covers the old and the new path.
  const auto names = read_panel_path(path).both();
  std::vector<std::string> unstaged_args = {"diff", "--"};
  unstaged_args.insert(unstaged_args.end(), names.begin(), names.end());
  std::vector<std::string> staged_args = {"diff", "--cached", "--"};
  staged_args.insert(staged_args.end(), names.begin(), names.end());
  // The path is relative to the top of the work tree, as the status list printed it. Run unstaged
  // first; the staged section still comes first in the reply.
  const auto top = work_tree_top(project);
  const auto unstaged = output_or_empty(top, unstaged_args);
  const auto staged = output_or_empty(top, staged_args);
  std::string out;
  if (!is_blank(staged)) out.append("# staged\n").append(staged).append("\n");
  if (!is_blank(unstaged)) out.append("# unstaged\n").append(unstaged);
  // When neither diff has content, failed runs included since they give empty text, the reply is
  // kNoDiff.
  if (is_blank(out)) return std::string(kNoDiff);
  return out;
}

}  // namespace zorv::git
