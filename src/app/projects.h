#pragma once
// The projects registry: the folders the developer works on, unique by path, with the mobile
// frameworks each one uses.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/db.h"
#include "base/error.h"
#include "base/json.h"

namespace zorv {

struct AppContext;

struct Project {
  std::string id;
  std::string name;
  std::string path;                     // exactly as the UI sent it
  std::vector<std::string> frameworks;  // ordered flutter, react-native, android, compose, ios
  std::string created_at;
  std::optional<std::string> last_opened;
  bool missing = false;  // the folder is gone (set by the listing)
};

// `last_opened` is written as null when absent; `missing` only when true.
void to_json(Json& j, const Project& p);

// Framework tags of the folder, from a handful of marker files; unreadable files count as empty.
std::vector<std::string> detect_frameworks(const std::filesystem::path& root);
// Whether an entry of the folder has this extension (ASCII letters compared case-insensitively).
bool dir_has_extension(const std::filesystem::path& dir, std::string_view extension);

// The display name of a project folder: its last component, or "project" when it has none.
std::string project_name_for(std::string_view path);

// Registers the folder (or refreshes its name and frameworks), then starts the project map build and
// the environment refresh in the background. The file-system root and the home folder (also when
// the path only resolves to one) are refused: nothing is stored or written.
Result<Project> import_project(AppContext& ctx, std::string_view path);
// Most recently opened (or imported, when never opened) first.
Result<std::vector<Project>> list_projects(AppContext& ctx);
Status remove_project(AppContext& ctx, std::string_view id);
Status open_project(AppContext& ctx, std::string_view id);

// The preferred folder when it exists, else the first usual projects folder under the home folder
// (platform::home_dir), else a created `ZorvProjects` there.
Result<std::string> default_projects_dir(const std::optional<std::string>& preferred);
// default_projects_dir with the `projects.base_dir` setting when it is not blank.
Result<std::string> projects_base_dir(AppContext& ctx);

// Opens http, https, mailto and tel links (the scheme in any case) with the system, passed on
// unchanged; anything else is ignored.
void open_url(std::string_view url);

}  // namespace zorv
