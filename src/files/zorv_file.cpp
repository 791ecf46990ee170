/*
 * Reads and writes files inside a project's .zorv folder. A read resolves the path with
 * resolve_project_path, so any link is followed only while it stays in the project, and it opens
 * only a regular file. A write creates the folder, then refuses a linked folder, a linked target,
 * or a folder whose canonical path is not within the canonical project root. Only then does it
 * hand the bytes to write_file_atomic.
 */
#include "files/zorv_file.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "files/atomic_write.h"
#include "files/containment.h"

namespace zorv::files {

namespace fs = std::filesystem;

namespace {

// symlink_status does not follow the last link. An error such as a missing path leaves a status
// that is no symlink, so a missing path counts as no link.
bool is_link(const fs::path& p) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(p, ec));
}

AppError refusal(std::string_view what, const fs::path& p, std::string_view why) {
  return AppError::io("refusing to write " + std::string(what) + ": " + p.string() + " " + std::string(why));
}

}  // namespace

fs::path zorv_file_path(std::string_view project_path, std::string_view name) {
  return fs::path(std::string(project_path)) / kZorvDir / std::string(name);
}

Result<std::optional<std::string>> read_zorv_file(std::string_view project_path, std::string_view name) {
  // A NUL would cut the path short at the system layer, so such a path reads as no file instead.
  if (project_path.find('\0') != std::string_view::npos) return std::nullopt;
  const fs::path root{std::string(project_path)};
  // Containment follows every link on the way; a target outside the project counts as no file.
  auto resolved = resolve_project_path(root, (fs::path(kZorvDir) / std::string(name)).string());
  if (!resolved) return std::nullopt;
  std::error_code ec;
  const fs::file_status st = fs::status(*resolved, ec);
  // fs::status follows links, and testing before opening keeps a folder, pipe or device from ever
  // being opened. A missing file sets ec and also reads as none.
  if (ec || !fs::is_regular_file(st)) return std::nullopt;
  std::ifstream in(*resolved, std::ios::binary);
  if (!in) return fail(AppError::io(os_error_text(errno)));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // bad() after the copy means a read error partway through. The stream keeps no error code, so
  // EIO's text stands in.
  if (in.bad()) return fail(AppError::io(os_error_text(EIO)));
  return std::move(bytes).str();
}

Status write_zorv_file(std::string_view project_path, std::string_view name, std::string_view bytes,
                       std::string_view what) {
  if (project_path.find('\0') != std::string_view::npos) return fail(AppError::io("path contains a NUL byte"));
  const fs::path root{std::string(project_path)};
  const fs::path folder = root / kZorvDir;
  const fs::path file = folder / std::string(name);
  std::error_code ec;
  // A linked .zorv is never created through. Creation is skipped and the check below refuses it,
  // which also catches a link present after creation.
  if (!is_link(folder)) {
    fs::create_directories(folder, ec);
    if (ec) return fail(AppError::io(os_error_text(ec.value())));
  }
  if (is_link(folder)) return fail(refusal(what, folder, "is a link"));
  if (is_link(file)) return fail(refusal(what, file, "is a link"));
  // A folder reached through a linked parent of the project is still the project's; one that resolves
  // elsewhere (a bind mount, a link swapped in meanwhile) is not.
  std::error_code e1, e2;
  // Both paths are canonicalised, so a project reached through a linked parent still contains its
  // own .zorv. A .zorv that resolves elsewhere does not.
  const fs::path root_real = fs::canonical(root, e1);
  const fs::path folder_real = fs::canonical(folder, e2);
  if (e1 || e2) return fail(AppError::io(os_error_text((e1 ? e1 : e2).value())));
  if (!is_within(root_real, folder_real)) return fail(refusal(what, folder, "is outside the project"));
  return write_file_atomic(file, bytes);
}

}  // namespace zorv::files
