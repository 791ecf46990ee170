#include "files/zorv_dir.h"

#include <cerrno>
#include <filesystem>

#include "files/containment.h"
#include "platform/fs.h"

namespace zorv::files {

namespace fs = std::filesystem;

namespace {

bool is_link(const fs::path& p) {
  auto info = platform::file_info(p, platform::Links::DontFollow);
  return info && info->kind == platform::FileKind::Link;
}

}  // namespace

bool names_project_folder(std::string_view project_path) { return fs::path(project_path).is_absolute(); }

std::string zorv_file_path(std::string_view project_path, std::string_view name) {
  return (fs::path(std::string(project_path)) / kZorvDir / std::string(name)).string();
}

namespace {

// .zorv/<name>, with .zorv created when missing; refused when .zorv or the file is a link or .zorv
// leads out of the project.
Result<fs::path> writable_zorv_file(std::string_view project_path, std::string_view name, std::string_view what) {
  const std::string project(project_path);
  if (project.find('\0') != std::string::npos) return fail("path contains a NUL byte: " + project);
  // The working folder is no project: "" or a relative path would write into it.
  if (!names_project_folder(project)) return fail(os_error_text(ENOENT));
  const fs::path file = zorv_file_path(project, name);
  const fs::path folder = file.parent_path();
  // A .zorv that cannot be made (a read-only project) is said as such: the write would only find it missing.
  if (auto made = platform::create_directories(folder); !made && !platform::is_directory(folder))
    return fail(os_error_text(made.error().value()));

  const auto refuse = [&](const fs::path& p, std::string_view why) {
    return fail("refusing to write " + std::string(what) + ": " + p.string() + " " + std::string(why));
  };
  if (is_link(folder)) return refuse(folder, "is a link");
  if (is_link(file)) return refuse(file, "is a link");
  auto root_real = platform::canonical(project);
  auto folder_real = platform::canonical(folder);
  if (root_real && folder_real && !platform::is_within(*root_real, *folder_real))
    return refuse(folder, "is outside the project");
  return file;
}

}  // namespace

Status write_zorv_file(std::string_view project_path, std::string_view name, std::string_view bytes,
                       std::string_view what) {
  return write_zorv_file_streamed(project_path, name, what, [&](const ZorvFileSink& sink) { sink(bytes); });
}

Status write_zorv_file_streamed(std::string_view project_path, std::string_view name, std::string_view what,
                                const std::function<void(const ZorvFileSink&)>& produce) {
  auto file = writable_zorv_file(project_path, name, what);
  if (!file) return std::unexpected(file.error());
  auto out = platform::ReplacingFile::begin(*file);
  if (!out) return fail(os_error_text(out.error().value()));
  produce([&](std::string_view bytes) { out->write(bytes); });
  if (auto written = out->commit(); !written) return fail(os_error_text(written.error().value()));
  return {};
}

Result<std::optional<std::string>> read_zorv_file(std::string_view project_path, std::string_view name,
                                                  NotRegular not_regular) {
  const std::string project(project_path);
  if (project.find('\0') != std::string::npos || !names_project_folder(project)) return std::nullopt;
  // Resolved like any path from outside: a link out of the project (or a missing project) reads as
  // no file at all.
  auto resolved = resolve_project_path(project, std::string(kZorvDir) + "/" + std::string(name));
  if (!resolved) return std::nullopt;
  auto bytes = platform::read_regular_file(*resolved);
  if (!bytes) {
    const int e = bytes.error().value();
    if (e == ENOENT || e == ENOTDIR) return std::nullopt;
    // read_regular_file's refusals of a folder and of anything else that is no regular file
    if (not_regular == NotRegular::NoFile && (e == EISDIR || e == EINVAL)) return std::nullopt;
    return fail(os_error_text(bytes.error().value()));
  }
  return std::move(*bytes);
}

}  // namespace zorv::files
