#include "blueprint/file.h"

#include "base/utf8.h"
#include "files/zorv_dir.h"

namespace zorv::blueprint {

namespace {

AppError as_io(AppError e) {
  e.kind = AppError::Kind::Io;
  return e;
}

}  // namespace

Result<std::optional<std::string>> read_blueprint(std::string_view project_path) {
  auto bytes = files::read_zorv_file(project_path, kBlueprintFile, files::NotRegular::NoFile);
  if (!bytes) return std::unexpected(as_io(bytes.error()));
  if (*bytes && !is_valid_utf8(**bytes)) return std::unexpected(AppError::io("stream did not contain valid UTF-8"));
  return std::move(*bytes);
}

Status write_blueprint(std::string_view project_path, std::string_view text) {
  auto written = files::write_zorv_file(project_path, kBlueprintFile, text, "the blueprint");
  if (!written) return std::unexpected(as_io(written.error()));
  return {};
}

Status replace_blueprint_keeping_backup(std::string_view project_path, std::string_view text) {
  // The bytes as they are, so a text that is not UTF-8 is kept too.
  if (auto previous = files::read_zorv_file(project_path, kBlueprintFile, files::NotRegular::NoFile);
      previous && *previous && **previous != text) {
    auto kept = files::write_zorv_file(project_path, kBlueprintBackupFile, **previous, "the blueprint backup");
    // Replacing a text that could not be kept would lose it.
    if (!kept) return std::unexpected(as_io(kept.error()));
  }
  return write_blueprint(project_path, text);
}

}  // namespace zorv::blueprint
