#include "files/tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>

#include "platform/unicode.h"
#include "base/utf8.h"

namespace zorv::files {

namespace fs = std::filesystem;

void to_json(Json& j, const FileNode& n) {
  j = Json{{"name", n.name}, {"path", n.path}, {"dir", n.dir}, {"children", n.children}};
}

bool is_tree_skipped_folder(std::string_view name) {
  static constexpr std::array<std::string_view, 13> kSkipped = {
      ".git", "node_modules", "build", ".dart_tool", ".gradle", "Pods",        "DerivedData",
      ".idea", "target",      "dist",  ".next",      "__pycache__", ".zorv"};
  if (!name.empty() && name.front() == '.') return true;
  return std::find(kSkipped.begin(), kSkipped.end(), name) != kSkipped.end();
}

namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

void sort_by_lower_name(std::vector<FileNode>& nodes) {
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) keys.emplace_back(platform::to_lower(nodes[i].name), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<FileNode> sorted;
  sorted.reserve(nodes.size());
  for (auto& [key, i] : keys) sorted.push_back(std::move(nodes[i]));
  nodes = std::move(sorted);
}

std::vector<FileNode> walk(const fs::path& folder, const std::string& rel, unsigned depth, std::size_t& budget,
                           WalkGuard& guard) {
  if (depth > kTreeMaxDepth || budget == 0) return {};
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return {};
  std::vector<FileNode> folders, files;
  while (dirent* e = ::readdir(dir.get())) {
    const std::string_view raw(e->d_name);
    if (raw == "." || raw == "..") continue;
    if (budget == 0) break;
    --budget;
    const fs::path full = folder / e->d_name;
    bool is_dir = e->d_type == DT_DIR;
    bool is_link = e->d_type == DT_LNK;
    if (e->d_type == DT_UNKNOWN) {
      // No type from the file system: a link must still be known as one before it is entered.
      struct stat lst{};
      is_link = ::lstat(full.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
    }
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st{};
      is_dir = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    FileNode node;
    node.name = decode_utf8_lossy(raw);
    if (is_dir && is_tree_skipped_folder(raw)) continue;
    const std::string child_rel = rel.empty() ? std::string(raw) : rel + "/" + std::string(raw);
    node.path = decode_utf8_lossy(child_rel);
    node.dir = is_dir;
    if (is_dir) {
      if (guard.may_enter(full, is_link)) {
        guard.push(full);
        node.children = walk(full, child_rel, depth + 1, budget, guard);
        guard.pop();
      }
      folders.push_back(std::move(node));
    } else {
      files.push_back(std::move(node));
    }
  }
  sort_by_lower_name(folders);
  sort_by_lower_name(files);
  for (auto& f : files) folders.push_back(std::move(f));
  return folders;
}

}  // namespace

std::vector<FileNode> walk_project_tree(const fs::path& root, const fs::path& folder, unsigned depth,
                                        std::size_t& budget, WalkGuard& guard) {
  std::string rel;
  std::error_code ec;
  const fs::path r = folder.lexically_relative(root);
  if (!r.empty() && r != ".") rel = r.string();
  return walk(folder, rel, depth, budget, guard);
}

Result<FileNode> project_tree(const fs::path& project_path) {
  std::error_code ec;
  if (!fs::is_directory(project_path, ec)) return fail("Not a directory: " + project_path.string());
  auto guard = WalkGuard::for_root(project_path);
  if (!guard) return std::unexpected(guard.error());
  guard->push(project_path);
  std::size_t budget = kTreeEntryBudget;
  FileNode root;
  fs::path trimmed = project_path;
  if (!trimmed.has_filename()) trimmed = trimmed.parent_path();
  root.name = decode_utf8_lossy(trimmed.filename().string());
  root.dir = true;
  root.children = walk_project_tree(project_path, project_path, 0, budget, *guard);
  return root;
}

}  // namespace zorv::files
