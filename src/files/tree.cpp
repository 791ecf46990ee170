/*
 * Builds the file explorer's tree. platform::walk drives a TreeBuilder, which keeps one Level per
 * folder being listed. When a folder's listing ends, the builder sorts that Level and hangs it
 * under the node that introduced the folder. A single entry budget is shared by the whole tree,
 * depth is capped at kTreeMaxDepth, and walk_tree reports through `cut` whether the budget or the
 * depth cap left entries out. Nodes are written either into a Json value or directly into a
 * JsonWriter; only the root of a MarkedTree gets the extra "cut" member.
 */
#include "files/tree.h"

#include <algorithm>
#include <utility>

#include "base/utf8.h"
#include "files/project_folder.h"
#include "platform/fs.h"
#include "platform/unicode.h"

namespace zorv::files {

namespace fs = std::filesystem;

void to_json(Json& j, const FileNode& n) {
  j = Json{{"name", n.name}, {"path", n.path}, {"dir", n.dir}, {"children", n.children}};
}

namespace {

// Only the root receives a non-null cut; children always get nullptr, so "cut" appears once, after
// the root's children.
void write_node(JsonWriter& w, const FileNode& n, const bool* cut) {
  w.begin_object().field("name", n.name).field("path", n.path).field("dir", n.dir);
  w.key("children").begin_array();
  for (const auto& child : n.children) write_node(w, child, nullptr);
  w.end_array();
  if (cut) w.field("cut", *cut);
  w.end_object();
}

}  // namespace

void write_json(JsonWriter& w, const FileNode& n) { write_node(w, n, nullptr); }

void write_json(JsonWriter& w, const MarkedTree& t) { write_node(w, t.root, &t.cut); }

namespace {

// Sorts through index keys so each name is lower-cased only once. stable_sort keeps the walk's
// order among names that match in lower case, such as "Readme" and "README".
void sort_by_lower_name(std::vector<FileNode>& nodes) {
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) keys.emplace_back(platform::to_lower(nodes[i].name), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<FileNode> sorted;
  sorted.reserve(nodes.size());
  // Each index appears exactly once, so every node is moved from exactly once.
  for (auto& [key, i] : keys) sorted.push_back(std::move(nodes[i]));
  nodes = std::move(sorted);
}

// Builds the nested nodes as the walk goes: one level per folder being listed.
class TreeBuilder final : public platform::WalkVisitor {
 public:
  TreeBuilder(std::string rel_prefix, unsigned max_depth) : prefix_(std::move(rel_prefix)), max_depth_(max_depth) {}

  platform::WalkStep visit(const platform::WalkEntry& e) override {
    FileNode node;
    node.name = decode_utf8_lossy(e.name);
    node.path = decode_utf8_lossy(prefix_ + e.rel);
    node.dir = e.is_dir;
    Level& level = levels_.back();
    if (!e.is_dir) {
      level.files.push_back(std::move(node));
      return platform::WalkStep::Next;
    }
    level.folders.push_back(std::move(node));
    // Its listing would be below the depth limit: it shows without children.
    if (e.depth + 1 > max_depth_ && !e.leads_out) too_deep_ = true;
    return platform::WalkStep::Enter;
  }
  // begin_folder and end_folder pair up around each listing, starting with the walked folder
  // itself, so levels_ empties exactly when the outermost listing ends and its result goes to
  // top_.
  void begin_folder() override { levels_.emplace_back(); }
  void end_folder() override {
    Level level = std::move(levels_.back());
    levels_.pop_back();
    sort_by_lower_name(level.folders);
    sort_by_lower_name(level.files);
    // Appending the sorted files after the sorted folders gives folders first, then files.
    for (auto& f : level.files) level.folders.push_back(std::move(f));
    // The folder just listed is the last folder its parent's listing showed.
    (levels_.empty() ? top_ : levels_.back().folders.back().children) = std::move(level.folders);
  }
  // Moves the result out and leaves top_ empty, so it is called once, after the walk.
  std::vector<FileNode> take() { return std::move(top_); }
  bool too_deep() const { return too_deep_; }

 private:
  struct Level {
    std::vector<FileNode> folders, files;
  };
  std::string prefix_;
  std::vector<Level> levels_;
  std::vector<FileNode> top_;
  unsigned max_depth_;
  bool too_deep_ = false;
};

platform::FsStatus walk_tree(const fs::path& root, const fs::path& folder, unsigned depth, std::size_t& budget,
                             std::vector<FileNode>& out, bool* cut = nullptr) {
  // A start deeper than the cap yields an empty listing and success, which also keeps
  // kTreeMaxDepth - depth from wrapping around as an unsigned value.
  if (depth > kTreeMaxDepth) return {};
  std::string prefix;
  const fs::path r = folder.lexically_relative(root);
  // For the folder "root/lib/src" the prefix is "lib/src/", so entry paths read relative to root;
  // at the root itself the prefix stays empty.
  if (!r.empty() && r != ".") prefix = r.string() + "/";
  platform::WalkPolicy policy;
  // The cap counts from the starting folder: starting at depth 3 leaves 9 more levels.
  policy.max_depth = kTreeMaxDepth - depth;
  TreeBuilder builder(std::move(prefix), policy.max_depth);
  policy.skip = skips_project_entry;
  policy.entry_budget = &budget;
  policy.budget_cut = cut;
  auto walked = platform::walk(root, folder, policy, builder);
  // Taken even when the walk failed, so out holds whatever was listed before the error.
  out = builder.take();
  // Depth is folded into the same flag that the walk sets through budget_cut when the budget runs
  // out.
  if (cut && builder.too_deep()) *cut = true;
  return walked;
}

}  // namespace

std::vector<FileNode> walk_project_tree(const fs::path& root, const fs::path& folder, unsigned depth,
                                        std::size_t& budget) {
  std::vector<FileNode> out;
  (void)walk_tree(root, folder, depth, budget, out);
  return out;
}

Result<FileNode> project_tree(const fs::path& project_path, bool* cut) {
  if (!platform::is_directory(project_path)) return fail("Not a directory: " + project_path.string());
  std::size_t budget = kTreeEntryBudget;
  FileNode root;
  root.name = project_root_name(project_path.native());
  root.dir = true;
  bool left_out = false;
  if (auto walked = walk_tree(project_path, project_path, 0, budget, root.children, &left_out); !walked)
    return fail(AppError::io(os_error_text(walked.error().value())));
  // cut is written only on success; on failure the caller's flag keeps its old value.
  if (cut) *cut = left_out;
  return root;
}

Result<MarkedTree> marked_project_tree(const fs::path& project_path) {
  MarkedTree t;
  // project_tree fills t.cut directly.
  auto root = project_tree(project_path, &t.cut);
  if (!root) return fail(root.error());
  t.root = std::move(*root);
  return t;
}

}  // namespace zorv::files
