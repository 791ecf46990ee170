#include "backend/backend_file.h"

#include "base/utf8.h"
#include "files/zorv_dir.h"

namespace zorv::backend {

namespace {
constexpr std::string_view kFileName = "backend.json";
}  // namespace

std::string backend_summary_path(std::string_view project_path) {
  return files::zorv_file_path(project_path, kFileName);
}

std::optional<std::string> read_backend_summary(std::string_view project_path) {
  // A file that is there but cannot be read (a folder, a FIFO) loads as no backend, like a missing one.
  auto text = files::read_zorv_file(project_path, kFileName);
  if (!text || !*text || !is_valid_utf8(**text)) return std::nullopt;
  return std::move(**text);
}

Status backend_save(std::string_view project_path, std::string_view data) {
  auto written = files::write_zorv_file(project_path, kFileName, data, "the backend file");
  // The rejection has always been the bare text, without the "io error: " of an Io error's display.
  if (!written) return fail(written.error().text);
  return {};
}

}  // namespace zorv::backend
