#include "files/editor.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "files/atomic_write.h"
#include "files/containment.h"
#include "files/tree.h"
#include "base/utf8.h"

namespace zorv::files {

namespace fs = std::filesystem;

Result<std::string> read_project_file(const fs::path& project_path, std::string_view path) {
  auto resolved = resolve_project_path(project_path, path);
  if (!resolved) return std::unexpected(resolved.error());
  struct stat st{};
  if (::stat(resolved->c_str(), &st) != 0) return fail(os_error_text(errno));
  if (static_cast<std::uintmax_t>(st.st_size) > kEditorMaxBytes)
    return fail("File too large to open in the editor (>2 MB).");
  const std::string binary = "This file isn't a text file (binary).";
  // Only regular files: opening a pipe or a device to read could wait forever.
  if (!S_ISREG(st.st_mode)) return fail(binary);
  std::ifstream in(*resolved, std::ios::binary);
  if (!in) return fail(binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return fail(binary);
  std::string text = std::move(ss).str();
  if (!is_valid_utf8(text)) return fail(binary);
  return text;
}

Status write_project_file(const fs::path& project_path, std::string_view path, std::string_view content) {
  auto resolved = resolve_project_path(project_path, path);
  if (!resolved) return std::unexpected(resolved.error());
  if (resolved->has_parent_path()) {
    std::error_code ec;
    fs::create_directories(resolved->parent_path(), ec);
    if (ec) return fail(os_error_text(ec.value()));
  }
  auto written = write_file_atomic(*resolved, content);
  if (!written) return fail(written.error().text);
  return {};
}

}  // namespace zorv::files
