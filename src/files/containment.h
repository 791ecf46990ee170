#pragma once
// The one rule that keeps a path from the UI or the model inside its project: every such path goes
// through resolve_project_path before any use.
#include <sys/stat.h>

#include <filesystem>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace zorv::files {

inline constexpr std::string_view kPathEscapesRoot = "path escapes project root";

// Joins `path` to `root` (an absolute path replaces the root; "" is the root itself) and checks that
// what it names lies inside the root: links are followed (a dangling link as far as its target),
// missing components are appended lexically, and the canonical result must have the canonical root
// as a leading run of components. Returns the joined path, not its canonical form.
Result<std::filesystem::path> resolve_project_path(const std::filesystem::path& root, std::string_view path);

// The canonical form of a path that may not exist yet: existing components are resolved with links
// followed, the rest appended with "." dropped and ".." taking back one component.
Result<std::filesystem::path> canonical_candidate(const std::filesystem::path& path);

// Component-wise prefix test of two canonical paths ("/proj2" is not inside "/proj").
bool is_within(const std::filesystem::path& canonical_root, const std::filesystem::path& canonical_path);

// The folders a walk is inside of, to keep it from descending into a link cycle or out of its root.
class WalkGuard {
 public:
  // Fails only when the root cannot be made canonical.
  static Result<WalkGuard> for_root(const std::filesystem::path& root);
  // Whether the walk may enter `folder` (a folder, maybe through a link) from the current chain:
  // its canonical form lies inside the root and is not one of the folders being walked.
  bool may_enter(const std::filesystem::path& folder, bool is_link) const;
  void push(const std::filesystem::path& folder);
  void pop() { chain_.pop_back(); }

 private:
  std::filesystem::path root_;
  std::vector<std::pair<dev_t, ino_t>> chain_;
};

}  // namespace zorv::files
