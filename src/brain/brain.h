#pragma once
// The project scan: a read-only census of a project folder (files, lines of code, languages, screens
// and services by path, dependencies, Android permissions, deep-link schemes, Firebase, application
// ids). No model call, no child process, nothing written.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/json_write.h"
#include "files/project_folder.h"

namespace zorv::brain {

// The walk stops listing once past this many files, and examination stops at it.
inline constexpr std::size_t kBrainFileLimit = 20000;
// Screens and services kept, in walk order.
inline constexpr std::size_t kBrainListLimit = 100;

struct BrainFile {
  std::string path;  // relative to the project root, "/" between components
  std::string kind;  // "screen" or "service"

  bool operator==(const BrainFile&) const = default;
};

struct ProjectBrain {
  std::uint64_t total_files = 0;  // walked files, or kBrainFileLimit + 1 when there are more
  std::uint64_t code_files = 0;
  std::uint64_t lines_of_code = 0;
  std::map<std::string, std::uint64_t> languages;  // lower-case extension → code files, byte order
  std::vector<std::string> dependencies;           // "name (pub)" / "name (npm)", sorted, unique
  std::vector<BrainFile> screens;
  std::vector<BrainFile> services;
  std::vector<std::string> permissions;        // sorted, unique
  std::vector<std::string> deep_link_schemes;  // sorted, unique
  bool firebase_configured = false;
  std::vector<std::string> package_ids;  // in order of discovery, unique
};

void to_json(Json& j, const BrainFile& f);
// The keys in the order of the fields above.
void to_json(Json& j, const ProjectBrain& b);
// The same text as Json(b).dump(), written without building the document.
void write_json(JsonWriter& w, const ProjectBrain& b);

// Hands each file of the project to `visit` as files::for_each_project_file does: at most
// kBrainFileLimit + 1.
void walk_brain_files(const std::filesystem::path& root, const std::function<void(const platform::WalkEntry&)>& visit);

// The scan of a project folder (links followed). "Not a directory: {path}" when it is none; every
// other failure (an unreadable folder or file, a file that is not UTF-8) only contributes nothing.
Result<ProjectBrain> scan_project_brain(std::string_view project_path);

}  // namespace zorv::brain
