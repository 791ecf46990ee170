#pragma once
// TEMPORARY stand-in for the shared file-system layer while it is being built; goes away when
// platform/fs.h and files/zorv_dir.h land.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zorv::screengraph::pending {

struct WalkPolicy {
  unsigned max_depth = ~0u;
  bool (*skip)(std::string_view name, bool is_dir) = nullptr;
  bool each_folder_once = false;
};

void walk(const std::filesystem::path& root, const WalkPolicy& policy,
          const std::function<void(std::string_view, const std::string&, const std::filesystem::path&)>& file);
bool read_regular_file_into(const std::filesystem::path& path, std::string& out);
bool is_directory(const std::string& path);
Status write_zorv_file(std::string_view project_path, std::string_view name, std::string_view bytes);
Result<std::optional<std::string>> read_zorv_file(std::string_view project_path, std::string_view name);

}  // namespace zorv::screengraph::pending
