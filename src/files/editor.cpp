#include "files/editor.h"

#include "base/utf8.h"
#include "files/containment.h"
#include "files/file_lock.h"
#include "platform/fs.h"

namespace zorv::files {

namespace fs = std::filesystem;

Result<std::string> read_project_file(const fs::path& project_path, std::string_view path) {
  auto resolved = resolve_project_path(project_path, path);
  if (!resolved) return std::unexpected(resolved.error());
  auto info = platform::file_info(*resolved);
  if (!info) return fail(os_error_text(info.error().value()));
  if (info->size > kEditorMaxBytes) return fail("File too large to open in the editor (>2 MB).");
  const std::string binary = "This file isn't a text file (binary).";
  // Only regular files: a pipe or a device could keep a read waiting forever.
  if (info->kind != platform::FileKind::Regular) return fail(binary);
  auto text = platform::read_regular_file(*resolved, kEditorMaxBytes);
  if (!text || !is_valid_utf8(*text)) return fail(binary);
  return std::move(*text);
}

Status write_project_file(const fs::path& project_path, std::string_view path, std::string_view content,
                          std::optional<std::string_view> expected) {
  auto resolved = resolve_project_path(project_path, path);
  if (!resolved) return std::unexpected(resolved.error());
  // The agent's tools write under the same lock, so none of theirs lands between the check and the
  // rename. Another program (a command the agent runs, a formatter) still can, in the moment between
  // the read below and the rename: its change is then lost.
  const FileLock lock(*resolved);
  if (expected) {
    // A file longer than the expected text differs from it: no need to read more.
    auto now = platform::read_regular_file(*resolved, expected->size());
    if (!now || *now != *expected) return fail(std::string(kChangedOnDisk));
  }
  if (auto made = create_parent_folders(project_path, *resolved); !made) return fail(made.error().text);
  if (auto written = platform::write_atomic(*resolved, content); !written)
    return fail(os_error_text(written.error().value()));
  return {};
}

}  // namespace zorv::files
