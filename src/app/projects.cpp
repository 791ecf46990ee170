/*
 * Keeps the registry of project folders in the database's projects table, one row per path, and
 * inspects folders for framework marker files. Importing checks that the path is a folder other
 * than the file-system root or home, stores the row with a name from the last path component and
 * the detected tags, then starts the project map build and the environment refresh. Opening stamps
 * last_opened and refreshes the environment too; listing reads rows newest first and marks those
 * whose folder is gone. Each database step holds lock_db only inside its own scope, so file-system
 * checks and background spawns run without it.
 */
#include "app/projects.h"

#include <fmt/format.h>

#include "app/context.h"
#include "base/utf8.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/ids.h"
#include "platform/opener.h"
#include "platform/paths.h"
#include "store/settings.h"
#include "projectmap/background.h"
#include "toolchain/refresh.h"

namespace zorv {

namespace fs = std::filesystem;

// The keys are the table's column names, snake_case, not the camelCase of command arguments.
void to_json(Json& j, const Project& p) {
  j = Json::object();
  j["id"] = p.id;
  j["name"] = p.name;
  j["path"] = p.path;
  j["frameworks"] = p.frameworks;
  j["created_at"] = p.created_at;
  j["last_opened"] = p.last_opened ? Json(*p.last_opened) : Json(nullptr);
  if (p.missing) j["missing"] = true;
}

namespace {

// A path holding a NUL names no folder (the system would read it only up to the NUL).
bool names_a_folder(std::string_view path) { return platform::is_directory(std::string(path)); }

bool entry_exists(const fs::path& p) { return platform::file_info(p).has_value(); }

// The file's text; a missing file, a folder or bytes that are not UTF-8 read as empty.
std::string read_text_or_empty(const fs::path& p) { return platform::read_utf8_file(p).value_or(std::string()); }

// Only A to Z are folded, so bytes of multi-byte UTF-8 characters compare exactly; "XCodeProj"
// equals "xcodeproj", but "É" and "é" differ.
bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A plain substring test over six build files: the word anywhere in a file, comments included,
// counts, and the first hit ends the search.
bool uses_compose(const fs::path& root) {
  for (const char* rel : {"build.gradle", "build.gradle.kts", "app/build.gradle", "app/build.gradle.kts",
                          "android/app/build.gradle", "android/app/build.gradle.kts"}) {
    const std::string text = read_text_or_empty(root / rel);
    if (text.find("compose") != std::string::npos || text.find("Compose") != std::string::npos) return true;
  }
  return false;
}

// Parsing runs with exceptions off, so malformed text comes back discarded instead of throwing.
// The result is all or nothing: ["flutter", 3] gives an empty list, not ["flutter"].
std::vector<std::string> parse_frameworks(std::string_view text) {
  const Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_array()) return {};
  std::vector<std::string> out;
  for (const auto& v : j) {
    if (!v.is_string()) return {};
    out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace

// Tags are appended in a fixed order. Compose is only looked for once a Gradle settings or Android
// build file marks the folder as Android. iOS counts when an Xcode project or workspace sits at
// the root or in ios/.
std::vector<std::string> detect_frameworks(const fs::path& root) {
  std::vector<std::string> tags;
  if (entry_exists(root / "pubspec.yaml") && read_text_or_empty(root / "pubspec.yaml").find("flutter") != std::string::npos)
    tags.push_back("flutter");
  if (entry_exists(root / "package.json") &&
      read_text_or_empty(root / "package.json").find("\"react-native\"") != std::string::npos)
    tags.push_back("react-native");
  bool android = false;
  // The loop does not stop early; any one of the four markers is enough.
  for (const char* rel : {"settings.gradle", "settings.gradle.kts", "android/build.gradle", "android/build.gradle.kts"})
    if (entry_exists(root / rel)) android = true;
  if (android) {
    tags.push_back("android");
    if (uses_compose(root)) tags.push_back("compose");
  }
  if (dir_has_extension(root, "xcodeproj") || dir_has_extension(root, "xcworkspace") ||
      dir_has_extension(root / "ios", "xcodeproj") || dir_has_extension(root / "ios", "xcworkspace"))
    tags.push_back("ios");
  return tags;
}

// A folder that cannot be listed gives false. For "Runner.XCODEPROJ" the extension is
// ".XCODEPROJ", and dropping the dot leaves "XCODEPROJ", which matches "xcodeproj".
bool dir_has_extension(const fs::path& dir, std::string_view extension) {
  auto entries = platform::list_dir(dir);
  if (!entries) return false;
  for (const auto& e : *entries) {
    // fs::path::extension keeps the dot and treats a name that only starts with a dot as having none.
    const std::string ext = fs::path(e.name).extension().string();
    if (!ext.empty() && equals_ascii_case_insensitive(std::string_view(ext).substr(1), extension)) return true;
  }
  return false;
}

// Only '/' separates components. The loop runs while start <= size so the empty tail after a
// trailing slash is visited and skipped. "/home/dev/app/" gives "app"; "/" gives "project"; "a/.."
// ends on ".." and gives "project", while "a/../b" gives "b".
std::string project_name_for(std::string_view path) {
  std::string_view last;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    // Empty parts (repeated or trailing separators) and "." name no folder.
    if (!part.empty() && part != ".") last = part;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (last.empty() || last == "..") return "project";
  return decode_utf8_lossy(last);
}

namespace {

// Frameworks text that is not a JSON array of strings reads as no frameworks.
struct ProjectRow {
  // columns() ties the fields by position, so their order must match the SELECT column order in
  // both queries that read this row.
  std::string id, name, path, frameworks, created_at;
  std::optional<std::string> last_opened;
  auto columns() { return std::tie(id, name, path, frameworks, created_at, last_opened); }
  Project project() && {
    return {std::move(id), std::move(name), std::move(path), parse_frameworks(frameworks), std::move(created_at),
            std::move(last_opened)};
  }
};

// A fresh id and timestamp are made before taking the lock. On a path conflict only name and
// frameworks change, so the stored id, created_at and last_opened survive and the new id is
// dropped; the re-read by path returns the row as stored.
Result<Project> upsert_project(AppState& state, std::string_view path, std::string_view name,
                               const std::vector<std::string>& frameworks) {
  const std::string id = platform::new_uuid_v4();
  const std::string created_at = platform::rfc3339_now();
  const std::string frameworks_text = Json(frameworks).dump();
  auto db = lock_db(state);
  if (!db) return fail(db.error());
  auto upserted = (*db)->run(
      "INSERT INTO projects (id, name, path, frameworks, created_at)\n"
      "         VALUES (?1, ?2, ?3, ?4, ?5)\n"
      "         ON CONFLICT(path) DO UPDATE SET frameworks = excluded.frameworks, name = excluded.name",
      id, name, path, frameworks_text, created_at);
  if (!upserted) return fail(upserted.error());
  auto row = (*db)->query_one<ProjectRow>(
      "SELECT id, name, path, frameworks, created_at, last_opened FROM projects WHERE path = ?1", path);
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::db("Query returned no rows"));
  return std::move(**row).project();
}

// Importing either would walk the whole disk (or home) and write a project map there.
std::optional<std::string> unimportable_folder(std::string_view path) {
  // canonical resolves links, so a link to the home folder is refused too. A path that does not
  // resolve is not refused here.
  auto real = platform::canonical(std::string(path));
  if (!real) return std::nullopt;
  if (*real == real->root_path()) return fmt::format("Cannot import {}: the file-system root is not a project folder", path);
  if (auto home = platform::home_dir()) {
    if (auto real_home = platform::canonical(*home); real_home && *real_home == *real)
      return fmt::format("Cannot import {}: the home folder is not a project folder", path);
  }
  return std::nullopt;
}

}  // namespace

// The background build and refresh start only after the row is stored. The map build gets the path
// as sent, not its canonical form.
Result<Project> import_project(AppContext& ctx, std::string_view path) {
  const fs::path root{std::string(path)};
  if (!names_a_folder(path)) return fail(fmt::format("Not a directory: {}", path));
  if (auto why = unimportable_folder(path)) return fail(*why);
  // Framework detection reads the disk before upsert_project takes the database lock.
  auto project = upsert_project(ctx.state, path, project_name_for(path), detect_frameworks(root));
  if (!project) return project;
  projectmap::spawn_project_map_build(ctx.runtime, ctx.map_builds, std::string(path));
  toolchain::spawn_env_snapshot_refresh({ctx.state, ctx.env_probe, ctx.runtime});
  return project;
}

// The lock lives in the inner scope, so the per-project folder checks below run after it is
// released. COALESCE sorts a never-opened project by its creation time.
Result<std::vector<Project>> list_projects(AppContext& ctx) {
  std::vector<Project> out;
  {
    auto db = lock_db(ctx.state);
    if (!db) return fail(db.error());
    auto st = (*db)->prepare(
        "SELECT id, name, path, frameworks, created_at, last_opened\n"
        "         FROM projects ORDER BY COALESCE(last_opened, created_at) DESC");
    if (!st) return fail(st.error());
    // A failing step ends the list with what was read; a row that does not read is left out.
    (void)st->each<ProjectRow>([&](ProjectRow&& row) { out.push_back(std::move(row).project()); });
  }
  // A project whose folder was moved or deleted is marked, so the list can say so before it opens.
  for (auto& p : out) p.missing = !names_a_folder(p.path);
  return out;
}

Status remove_project(AppContext& ctx, std::string_view id) {
  auto db = lock_db(ctx.state);
  if (!db) return fail(db.error());
  return (*db)->run("DELETE FROM projects WHERE id = ?1", id);
}

// The timestamp is taken before the lock. An id matching no row updates nothing in the table.
Status open_project(AppContext& ctx, std::string_view id) {
  const std::string now = platform::rfc3339_now();
  {
    auto db = lock_db(ctx.state);
    if (!db) return fail(db.error());
    if (auto r = (*db)->run("UPDATE projects SET last_opened = ?1 WHERE id = ?2", now, id); !r) return r;
  }
  // The refresh starts after the lock is released.
  toolchain::spawn_env_snapshot_refresh({ctx.state, ctx.env_probe, ctx.runtime});
  return {};
}

// A preferred folder that does not exist is passed over silently. The candidates are tried in
// order and the first existing one wins. ZorvProjects is created only when none of them exists.
Result<std::string> default_projects_dir(const std::optional<std::string>& preferred) {
  if (preferred && names_a_folder(*preferred)) return *preferred;
  const auto home = platform::home_dir();
  if (!home) return fail("could not resolve home directory");
  for (const char* candidate : {"AndroidStudioProjects", "WebstormProjects", "VSCodeProjects", "Projects", "Developer"}) {
    const fs::path p = *home / candidate;
    if (names_a_folder(p.string())) return p.string();
  }
  const fs::path created = *home / "ZorvProjects";
  if (auto made = platform::create_directories(created); !made) return fail(AppError::io(made.error()));
  return created.string();
}

Result<std::string> projects_base_dir(AppContext& ctx) {
  auto setting = get_setting(ctx.state, "projects.base_dir");
  if (!setting) return fail(setting.error());
  std::optional<std::string> preferred;
  // A setting of only white space counts as unset. A non-blank value is passed untrimmed.
  if (*setting && !trim_white_space(**setting).empty()) preferred = **setting;
  return default_projects_dir(preferred);
}

void open_url(std::string_view url) {
  // A failure to open is not reported: the command always replies null.
  if (platform::is_openable_url(url)) (void)platform::open_in_browser(url);
}

}  // namespace zorv
