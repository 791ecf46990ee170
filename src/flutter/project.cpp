#include "flutter/project.h"

#include <filesystem>
#include <string>

#include "platform/fs.h"

namespace zorv::flutter {

bool is_flutter_project(std::string_view project_path, Pubspec pubspec) {
  // The path keeps any NUL it holds: the file system layer refuses such a path instead of reading it
  // only up to the NUL.
  const std::filesystem::path root{std::string(project_path)};
  if (!platform::is_directory(root)) return false;
  const auto file = root / "pubspec.yaml";
  if (pubspec == Pubspec::AnyEntry) return platform::entry_exists(file);
  const auto info = platform::file_info(file);
  return info && info->kind == platform::FileKind::Regular;
}

}  // namespace zorv::flutter
