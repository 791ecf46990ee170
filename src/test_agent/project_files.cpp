/*
 * Thin wrappers over platform file calls. Each wrapper turns a failure into an empty, false or
 * ignored result, so callers handle no errors.
 */
#include "test_agent/project_files.h"

#include "platform/fs.h"
#include "platform/unlink.h"

namespace zorv::test_agent {

namespace fs = std::filesystem;

// native() is the platform's own string form; a NUL anywhere in it marks the path.
bool names_nothing(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

std::vector<std::string> list_folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  auto entries = platform::list_dir(folder);
  if (!entries) return names;
  names.reserve(entries->size());
  for (auto& e : *entries) names.push_back(std::move(e.name));
  return names;
}

bool entry_exists(const fs::path& path) { return platform::file_info(path).has_value(); }

// The unlink result is discarded, so a failed removal leaves the entry in place without a report.
void remove_entry(const fs::path& path) { (void)platform::unlink_entry(path); }

}  // namespace zorv::test_agent
