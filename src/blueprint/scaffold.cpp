/*
 * Turns a project name into a folder name and creates the new project's folder under a parent,
 * without ever reusing a folder that is already there. scaffold_project derives the folder name
 * first, so a name with nothing left fails before anything is touched. It then takes the parent
 * from the caller or from default_parent, creates it, and only then makes the project folder and
 * its .zorv folder inside it.
 */
#include "blueprint/scaffold.h"

#include <filesystem>

#include "base/utf8.h"
#include "files/zorv_dir.h"
#include "platform/fs.h"
#include "platform/unicode.h"

namespace zorv::blueprint {

namespace fs = std::filesystem;

Result<std::string> project_folder_name(std::string_view name) {
  const std::string_view trimmed = trim_white_space(name);
  std::string out;
  out.reserve(trimmed.size());
  // Walks by whole characters: next_char moves i past one encoded character, so a multi-byte
  // letter is copied as its bytes, while any other character, however many bytes it has, becomes a
  // single "_"; e.g. "my app!" gives "my_app_".
  for (std::size_t i = 0; i < trimmed.size();) {
    const std::size_t start = i;
    const char32_t c = platform::next_char(trimmed, i);
    if (c == U'-' || platform::is_alphabetic(c) || platform::is_numeric(c)) {
      out.append(trimmed.substr(start, i - start));
    } else {
      out += '_';
    }
  }
  if (out.empty()) return fail("Project name is empty");
  return out;
}

Result<std::string> scaffold_project(const std::optional<std::string>& parent_dir, std::string_view name,
                                     const DefaultParent& default_parent) {
  auto folder_name = project_folder_name(name);
  if (!folder_name) return std::unexpected(folder_name.error());

  std::string parent;
  // A blank parent_dir counts as absent, so default_parent is asked only then, and its failure is
  // returned as it is.
  if (parent_dir && !is_blank(*parent_dir)) {
    parent = *parent_dir;
  } else {
    auto fallback = default_parent();
    if (!fallback) return std::unexpected(fallback.error());
    parent = std::move(*fallback);
  }
  if (auto made = platform::create_directories(parent); !made) return std::unexpected(AppError::io(made.error()));

  const fs::path project = fs::path(parent) / *folder_name;
  // One mkdir decides: testing first and creating after would let a folder made in between pass for a
  // new project. Anything already there, a dangling link included, fails it with EEXIST.
  if (auto made = platform::create_dir(project, 0777, platform::IfExists::Fail); !made) {
    if (made.error() == std::errc::file_exists) return fail("Folder already exists: " + project.string());
    return std::unexpected(AppError::io(made.error()));
  }
  if (auto made = platform::create_dir(project / files::kZorvDir, 0777); !made)
    return std::unexpected(AppError::io(made.error()));
  return project.string();
}

}  // namespace zorv::blueprint
