#include "backend/backend_file.h"

#include <filesystem>

#include "base/utf8.h"
#include "projectmap/model.h"

namespace zorv::backend {

namespace {
constexpr std::string_view kFileName = "backend.json";
}  // namespace

std::string backend_summary_path(std::string_view project_path) {
  return (std::filesystem::path(project_path) / ".zorv" / kFileName).string();
}

std::optional<std::string> read_backend_summary(std::string_view project_path) {
  auto text = projectmap::read_zorv_file(std::string(project_path), kFileName);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return text;
}

std::expected<void, std::string> backend_save(std::string_view project_path, std::string_view data) {
  auto written = projectmap::write_zorv_file(std::string(project_path), kFileName, data);
  if (!written) return std::unexpected(written.error().text);
  return {};
}

}  // namespace zorv::backend
