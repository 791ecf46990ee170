#include "files/containment.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/fs.h"

namespace zorv::files {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinkHops = 40;

// Where the resolution stands: `at` is canonical up to its first missing component.
struct Walk {
  fs::path at;
  bool missing = false;  // `at` names nothing; every later component is missing too
  bool folder = true;    // `at` is a folder (a ".." may follow it)
  int hops = 0;
};

enum class Step { Ok, Escapes };

Result<Step> take_step(Walk& w, const std::string& c);

// A link's target is resolved whole, as the system does, before the path goes on.
Result<Step> follow_link(Walk& w, const fs::path& link) {
  if (++w.hops > kMaxLinkHops) return fail(AppError::io(os_error_text(ELOOP)));
  auto target = platform::read_link(link);
  if (!target) return fail(AppError::io(os_error_text(target.error().value())));
  const fs::path t(*target);
  if (t.is_absolute()) w.at = "/";
  for (const auto& part : t.relative_path()) {
    auto step = take_step(w, part.string());
    if (!step || *step == Step::Escapes) return step;
  }
  return Step::Ok;
}

Result<Step> take_step(Walk& w, const std::string& c) {
  if (c.empty() || c == ".") return Step::Ok;
  if (c == "..") {
    // The system refuses "missing/.." and "file/..": applying ".." to the text instead would let a
    // path climb out through folders that a writer then creates.
    if (w.missing || !w.folder) return Step::Escapes;
    w.at = w.at.parent_path();
    return Step::Ok;
  }
  fs::path next = w.at / c;
  if (w.missing) {
    w.at = std::move(next);
    return Step::Ok;
  }
  auto info = platform::file_info(next, platform::Links::DontFollow);
  if (!info) {
    const int e = info.error().value();
    if (e != ENOENT && e != ENOTDIR) return fail(AppError::io(os_error_text(e)));
    w.at = std::move(next);
    w.missing = true;
    w.folder = false;
    return Step::Ok;
  }
  if (info->kind == platform::FileKind::Link) return follow_link(w, next);
  w.at = std::move(next);
  w.folder = info->kind == platform::FileKind::Directory;
  return Step::Ok;
}

}  // namespace

Result<fs::path> resolve_project_path(const fs::path& root, std::string_view path) {
  // A NUL would cut the path short at the system call, so it could name something else.
  if (path.find('\0') != std::string_view::npos) return fail(std::string(kPathEscapesRoot));
  auto canonical_root = platform::canonical(root);
  if (!canonical_root) return fail(AppError::io(os_error_text(canonical_root.error().value())));

  const fs::path given(path);
  Walk w;
  w.at = given.is_absolute() ? fs::path("/") : *canonical_root;
  bool inside = platform::is_within(*canonical_root, w.at);
  for (const auto& part : given.relative_path()) {
    auto step = take_step(w, part.string());
    if (!step) return std::unexpected(step.error());
    if (*step == Step::Escapes) return fail(std::string(kPathEscapesRoot));
    const bool now_inside = platform::is_within(*canonical_root, w.at);
    // Out and back in is refused too: the way back may run through folders that do not exist.
    if (inside && !now_inside) return fail(std::string(kPathEscapesRoot));
    inside = now_inside;
  }
  if (!inside) return fail(std::string(kPathEscapesRoot));
  return w.at;
}

Result<fs::path> resolve_model_path(const fs::path& root, std::string_view path) {
  std::string posix(path);
  std::replace(posix.begin(), posix.end(), '\\', '/');
  const bool drive = posix.size() >= 2 && posix[1] == ':' &&
                     ((posix[0] >= 'A' && posix[0] <= 'Z') || (posix[0] >= 'a' && posix[0] <= 'z'));
  const bool home = posix == "~" || posix.starts_with("~/");
  if (drive || home) return fail(std::string(kPathEscapesRoot));
  return resolve_project_path(root, posix);
}

Result<fs::path> resolve_project_entry(const fs::path& root, std::string_view path) {
  auto resolved = resolve_project_path(root, path);
  if (!resolved) return resolved;
  const fs::path given(path);
  const fs::path last = given.filename();
  if (last.empty() || last == "." || last == "..") return resolved;
  auto folder = resolve_project_path(root, given.parent_path().native());
  if (!folder) return folder;
  return *folder / last;
}

Status create_parent_folders(const fs::path& root, const fs::path& resolved) {
  auto canonical_root = platform::canonical(root);
  if (!canonical_root) return fail(AppError::io(os_error_text(canonical_root.error().value())));
  const fs::path parent = resolved.parent_path();
  // The root itself has nothing above it to create.
  if (!platform::is_within(*canonical_root, parent)) return {};
  if (auto made = platform::make_dirs_beneath(*canonical_root, parent.lexically_relative(*canonical_root)); !made)
    return fail(AppError::io(os_error_text(made.error().value())));
  return {};
}

}  // namespace zorv::files
