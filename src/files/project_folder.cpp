/*
 * Decides which folders a project walk never opens and what a project's root is called.
 * for_each_project_file runs platform::walk with skips_project_entry as the skip test, each folder
 * listed once, and a FileVisitor that counts files against a limit. project_root_name takes the
 * last meaningful component of the canonical path, or of the path as written when it cannot be
 * made canonical.
 */
#include "files/project_folder.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "base/utf8.h"
#include "platform/fs.h"

namespace zorv::files {

bool is_skipped_project_folder(std::string_view name) {
  static constexpr std::array<std::string_view, 13> kSkipped = {
      ".git", "node_modules", "build", ".dart_tool", ".gradle", "Pods",        "DerivedData",
      ".idea", "target",      "dist",  ".next",      "__pycache__", ".zorv"};
  // Every dot-name is skipped here, so the dot entries of kSkipped, such as ".git" and ".zorv",
  // never reach the list search.
  if (!name.empty() && name.front() == '.') return true;
  return std::find(kSkipped.begin(), kSkipped.end(), name) != kSkipped.end();
}

// Files are never skipped, even one named like a skipped folder.
bool skips_project_entry(std::string_view name, bool is_dir) { return is_dir && is_skipped_project_folder(name); }

namespace {

class FileVisitor final : public platform::WalkVisitor {
 public:
  FileVisitor(std::size_t limit, const std::function<void(const platform::WalkEntry&)>& visit)
      : limit_(limit), visit_(visit) {}
  // Once the file that passed the limit is counted, seen_ is limit + 1, and the walk lists no
  // further folder.
  bool wants_more() override { return seen_ <= limit_; }
  platform::WalkStep visit(const platform::WalkEntry& e) override {
    if (e.is_dir) return platform::WalkStep::Enter;
    // With limit 2, the third file finds seen_ 2 >= 2. It is still handed to visit_, and then its
    // folder ends, so at most limit + 1 files are visited. Folders are entered without being
    // counted.
    const bool was_full = seen_++ >= limit_;
    visit_(e);
    return was_full ? platform::WalkStep::EndFolder : platform::WalkStep::Next;
  }

 private:
  std::size_t limit_;
  std::size_t seen_ = 0;
  // Held by reference: the caller's function must outlive the visitor, which it does inside
  // for_each_project_file.
  const std::function<void(const platform::WalkEntry&)>& visit_;
};

}  // namespace

void for_each_project_file(const std::filesystem::path& root, std::size_t limit,
                           const std::function<void(const platform::WalkEntry&)>& visit) {
  platform::WalkPolicy policy;
  policy.skip = skips_project_entry;
  policy.each_folder_once = true;
  FileVisitor visitor(limit, visit);
  (void)platform::walk(root, root, policy, visitor);
}

namespace {

// The last component that names a folder: empty parts and "." are passed over, ".." names none.
std::string_view last_component(std::string_view path) {
  std::string_view last;
  std::size_t pos = 0;
  // The <= lets the part after the final slash be read too: "a//b/." gives the parts a, "", b and
  // ".", and returns "b"; "/" returns "".
  while (pos <= path.size()) {
    auto slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(pos, slash - pos);
    if (!part.empty() && part != ".") last = part;
    pos = slash + 1;
  }
  // A trailing ".." names a parent that the text alone cannot tell, so it gives "".
  return last == ".." ? std::string_view() : last;
}

}  // namespace

std::string project_root_name(std::string_view project_path) {
  // "P/.", "P/lib/.." and "P/" all open P: name it after the folder actually opened.
  if (auto real = platform::canonical(std::filesystem::path(std::string(project_path))))
    return decode_utf8_lossy(last_component(real->native()));
  // Reached only when the path cannot be made canonical, for example when it names nothing.
  return decode_utf8_lossy(last_component(project_path));
}

}  // namespace zorv::files
