/*
 * Exercises project detection and the project commands through the app fixture. The pure helpers
 * detect_frameworks and project_name_for are checked against tables of cases, each built in a
 * fresh temporary folder. The command tests send import_project, open_project, list_projects,
 * remove_project and projects_base_dir through AppFixture::call and inspect the JSON replies.
 * ProjectsCommands pins the clock to fixed Unix seconds so stored timestamps compare exactly, and
 * unpins it when destroyed. Background work started by import and open is awaited with
 * runtime.wait_idle before files or settings it writes are checked.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "app/projects.h"
#include "store/settings.h"
#include "platform/clock.h"
#include "support/app_fixture.h"
#include "support/fake_tools.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using testing::AppFixture;
using testing::TempDir;
using testing::ToolSandbox;
using testing::write_file;
using Tags = std::vector<std::string>;

// One detection case: the files to lay out under a fresh folder and the tags detect_frameworks
// must return, in order.
struct FrameworkCase {
  const char* label;
  std::vector<std::pair<const char*, const char*>> files;  // path -> content; a trailing "/" makes a folder
  Tags expected;
};

// The table encodes the detection rules. A pubspec must name flutter and be valid UTF-8.
// react-native must match as a whole quoted key, not a prefix. Compose and XCODEPROJ match
// regardless of case. An app build file alone does not mark android, and a bare ".xcodeproj" name
// is not an Xcode project.
TEST(Projects, DetectFrameworksFromMarkerFiles) {
  const FrameworkCase cases[] = {
      {"pubspec naming flutter", {{"pubspec.yaml", "dependencies:\n  flutter:\n    sdk: flutter\n"}}, {"flutter"}},
      {"pubspec without flutter", {{"pubspec.yaml", "name: cli\ndependencies:\n  args: ^2.0.0\n"}}, {}},
      {"pubspec not UTF-8", {{"pubspec.yaml", "flutter \xff\xfe"}}, {}},
      {"quoted react-native", {{"package.json", R"({"dependencies":{"react-native":"0.74.0"}})"}}, {"react-native"}},
      {"react-native only as a prefix", {{"package.json", R"({"dependencies":{"react-native-web":"1"}})"}}, {}},
      {"gradle settings with Compose in app build",
       {{"settings.gradle.kts", "include(\":app\")"}, {"app/build.gradle.kts", "buildFeatures { Compose = true }"}},
       {"android", "compose"}},
      {"later build file names compose",
       {{"android/build.gradle", ""}, {"build.gradle", "plugins {}"}, {"android/app/build.gradle.kts", "compose"}},
       {"android", "compose"}},
      {"build file without settings", {{"app/build.gradle.kts", "Compose"}}, {}},
      {"android without compose",
       {{"settings.gradle", "include ':app'"}, {"android/build.gradle.kts", "compose"}},
       {"android"}},
      {"capital XCODEPROJ in the root", {{"X.XCODEPROJ/", ""}}, {"ios"}},
      {"workspace in ios", {{"ios/x.xcworkspace/", ""}}, {"ios"}},
      {"extension only as a hidden name", {{".xcodeproj/", ""}}, {}},
      {"every tag in order",
       {{"ios/Runner.xcodeproj/", ""},
        {"android/build.gradle.kts", "compose is not looked for here"},
        {"app/build.gradle", "compose"},
        {"package.json", "\"react-native\""},
        {"pubspec.yaml", "flutter"}},
       {"flutter", "react-native", "android", "compose", "ios"}},
  };
  // Each case gets its own TempDir, so files from one case never leak into the next.
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& [rel, content] : c.files) {
      const std::string_view r(rel);
      // Strip the trailing "/" before creating the folder; otherwise the marker would be written
      // as an empty file.
      if (r.ends_with('/'))
        fs::create_directories(dir / r.substr(0, r.size() - 1));
      else
        write_file(dir / r, content);
    }
    EXPECT_EQ(detect_frameworks(dir.path()), c.expected) << c.label;
  }
}

// Trailing "/" and "." are skipped to reach the last real component. When none is left ("/",
// "/home/dev/..", ""), the fallback name "project" is used. A byte that is not UTF-8 does not
// fail; it is replaced in the returned name.
TEST(Projects, NameIsTheLastNormalComponent) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/dev/my_app", "my_app"}, {"/home/dev/my_app/", "my_app"}, {"/home/dev/my_app/.", "my_app"},
      {"relative", "relative"},       {"/", "project"},                {"/home/dev/..", "project"},
      {"", "project"},                {"/a/b\xff", "b\xEF\xBF\xBD"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(project_name_for(path), name) << path;
}

class ProjectsCommands : public ::testing::Test {
 protected:
  // Unpinning here keeps a pinned clock from leaking into later tests, including ones that fail
  // midway.
  ~ProjectsCommands() override { platform::pin_clock_for_tests(std::nullopt); }

  // Returns the reply even on failure, so callers can keep checking fields after the EXPECT
  // reports.
  Json import(const fs::path& p) {
    const Reply r = app.call("import_project", {{"path", p.string()}});
    EXPECT_TRUE(r.ok) << r.value.dump();
    return r.value;
  }
  static void pin(int64_t unix_secs) {
    platform::pin_clock_for_tests(platform::SysTime(std::chrono::seconds(unix_secs)));
  }

  // Members are built in declaration order, so the sandbox environment exists before AppFixture
  // starts.
  ToolSandbox sandbox;  // the refresh started by import and open probes an empty machine
  TempDir projects;
  AppFixture app;
};

// Re-importing the same path string updates the existing record instead of adding a new one.
TEST_F(ProjectsCommands, ReimportKeepsIdentityAndRefreshesNameAndFrameworks) {
  const fs::path p = projects / "shop";
  write_file(p / "pubspec.yaml", "name: shop\n");
  pin(1'700'000'000);
  const Json first = import(p);
  EXPECT_EQ(first["name"], "shop");
  // The first pubspec has no flutter dependency, so no tags are stored yet.
  EXPECT_EQ(first["frameworks"], Json::array());
  EXPECT_EQ(first["created_at"], "2023-11-14T22:13:20+00:00");
  EXPECT_TRUE(first["last_opened"].is_null());
  // The id is 36 characters of text.
  EXPECT_EQ(first["id"].get<std::string>().size(), 36u);

  pin(1'700'000'100);
  ASSERT_TRUE(app.call("open_project", {{"id", first["id"]}}).ok);
  write_file(p / "pubspec.yaml", "dependencies:\n  flutter:\n");
  pin(1'700'000'200);
  const Json second = import(p);
  EXPECT_EQ(second["id"], first["id"]);
  EXPECT_EQ(second["created_at"], first["created_at"]);
  // 1'700'000'100 is 100 seconds after created_at: the pin set before open_project, not the later
  // 1'700'000'200 pin. So reimport leaves last_opened alone.
  EXPECT_EQ(second["last_opened"], "2023-11-14T22:15:00+00:00");
  EXPECT_EQ(second["frameworks"], Json::array({"flutter"}));

  // Key order of the reply is the record's.
  Json keys = Json::array();
  // Walk the reply object's keys in the order the reply holds them.
  for (auto it = second.begin(); it != second.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, Json({"id", "name", "path", "frameworks", "created_at", "last_opened"}));

  const Json listed = app.call("list_projects").value;
  ASSERT_EQ(listed.size(), 1u);
  // list_projects returns the same record the reimport replied with.
  EXPECT_EQ(listed[0], second);
}

// Paths are compared as given, not normalised. A trailing "/" therefore gives a second record,
// which stores the path verbatim but still derives the name "app".
TEST_F(ProjectsCommands, SpellingsOfOneFolderAreSeparateProjects) {
  const fs::path p = projects / "app";
  fs::create_directories(p);
  const Json a = import(p);
  const Json b = import(p.string() + "/");
  EXPECT_NE(a["id"], b["id"]);
  EXPECT_EQ(b["path"], p.string() + "/");
  EXPECT_EQ(b["name"], "app");
  EXPECT_EQ(app.call("list_projects").value.size(), 2u);
}

TEST_F(ProjectsCommands, AProjectWhoseFolderIsGoneIsListedAsMissing) {
  const fs::path kept = projects / "kept";
  const fs::path gone = projects / "gone";
  fs::create_directories(kept);
  fs::create_directories(gone);
  import(kept);
  import(gone);
  // the map builds the imports started write into the folders
  ASSERT_TRUE(app.ctx().runtime.wait_idle(std::chrono::seconds(60)));
  // Done after the wait above, so no pending map build can recreate or write into the removed
  // folder.
  fs::remove_all(gone);
  write_file(gone, "now a file");  // a file where the folder was is no project either
  // Only the removed project carries a "missing" key; the kept one has none at all.
  for (const Json& p : app.call("list_projects").value)
    EXPECT_EQ(p.contains("missing"), p["path"] == gone.string()) << p.dump();
  // Restoring the folder clears the flag, so "missing" is computed at list time rather than
  // stored.
  fs::remove(gone);
  fs::create_directories(gone);
  for (const Json& p : app.call("list_projects").value) EXPECT_FALSE(p.contains("missing")) << p.dump();
}

TEST_F(ProjectsCommands, NotADirectoryIsRefusedAndNothingStored) {
  const fs::path file = projects / "notes.txt";
  write_file(file, "x");
  // A NUL would cut the path short for the system: "<folder>\0x" must not import <folder>.
  const std::string nul_path = projects.path().string() + std::string("\0x", 2);
  for (const std::string& path : {file.string(), (projects / "missing").string(), nul_path}) {
    const Reply r = app.call("import_project", {{"path", path}});
    EXPECT_FALSE(r.ok);
    // The message echoes the path exactly as sent, NUL included.
    EXPECT_EQ(r.value, Json({{"message", "Not a directory: " + path}}));
  }
  EXPECT_EQ(app.call("list_projects").value, Json::array());
}

TEST_F(ProjectsCommands, TheFileSystemRootAndTheHomeFolderAreRefusedAndNothingIsWritten) {
  // HOME is the sandbox's own folder; a link to it and other spellings resolve to it too.
  const fs::path home = sandbox.home();
  fs::create_directories(home / "sub");
  fs::create_directory_symlink(home, projects / "home_link");
  // The root may already hold a .zorv folder on the test machine, so only a change to its presence
  // is checked.
  const bool root_map_before = fs::exists("/.zorv");
  const std::string root_text = "the file-system root is not a project folder";
  const std::string home_text = "the home folder is not a project folder";
  // Every case resolves to the root or to HOME: "/tmp/.." normalises to "/", and "sub/.." and the
  // symlink resolve to home. The message quotes the path as sent, not as resolved.
  const std::pair<std::string, std::string> cases[] = {
      {"/", root_text},
      {"/.", root_text},
      {"//", root_text},
      {"/tmp/..", root_text},
      {home.string(), home_text},
      {home.string() + "/", home_text},
      {(home / "sub/..").string(), home_text},
      {(projects / "home_link").string(), home_text},
  };
  for (const auto& [path, why] : cases) {
    SCOPED_TRACE(path);
    const Reply r = app.call("import_project", {{"path", path}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, Json({{"message", "Cannot import " + path + ": " + why}}));
  }
  // Wait for any background work a refused import might have started before checking that nothing
  // was written.
  ASSERT_TRUE(app.ctx().runtime.wait_idle(std::chrono::seconds(20)));
  EXPECT_EQ(app.call("list_projects").value, Json::array());
  EXPECT_FALSE(fs::exists(home / ".zorv"));
  EXPECT_EQ(fs::exists("/.zorv"), root_map_before);
  // A folder inside the home folder is a project like any other.
  EXPECT_EQ(import(home / "sub")["name"], "sub");
}

// The clock is pinned out of order so import order cannot explain the result. The sort key is the
// later of last opening and import: now-60, then now-3600 (never opened), then now-86400.
// opened_a_minute_ago was imported earliest, three days ago, yet comes first.
TEST_F(ProjectsCommands, ListOrdersByLatestOpeningOrImport) {
  const int64_t now = 1'700'000'000, hour = 3600, day = 86400;
  auto make = [&](const char* name) {
    fs::create_directories(projects / name);
    return projects / name;
  };
  pin(now - 2 * day);
  const Json opened_yesterday = import(make("opened_yesterday"));
  pin(now - day);
  ASSERT_TRUE(app.call("open_project", {{"id", opened_yesterday["id"]}}).ok);
  pin(now - 3 * day);
  const Json opened_a_minute_ago = import(make("opened_a_minute_ago"));
  pin(now - 60);
  ASSERT_TRUE(app.call("open_project", {{"id", opened_a_minute_ago["id"]}}).ok);
  pin(now - hour);
  const Json imported_an_hour_ago = import(make("imported_an_hour_ago"));

  const Json listed = app.call("list_projects").value;
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]["name"], "opened_a_minute_ago");
  EXPECT_EQ(listed[1]["name"], "imported_an_hour_ago");
  EXPECT_EQ(listed[2]["name"], "opened_yesterday");
}

TEST_F(ProjectsCommands, UnreadableFrameworksListAsNoneAndRemoveDeletesOnlyTheRow) {
  const fs::path p = projects / "a";
  fs::create_directories(p);
  const Json a = import(p);
  {
    auto db = lock_db(app.ctx().state);
    ASSERT_TRUE(db);
    // A stored list holding a non-string element, 3, is read back as an empty list rather than
    // failing the command.
    ASSERT_TRUE((*db)->exec("UPDATE projects SET frameworks = '[\"flutter\", 3]'"));
  }
  EXPECT_EQ(app.call("list_projects").value[0]["frameworks"], Json::array());

  // Removing an unknown id is not an error; it replies null and leaves the one row.
  EXPECT_TRUE(app.call("remove_project", {{"id", "no-such-id"}}).value.is_null());
  EXPECT_EQ(app.call("list_projects").value.size(), 1u);
  const Reply removed = app.call("remove_project", {{"id", a["id"]}});
  EXPECT_TRUE(removed.ok && removed.value.is_null());
  EXPECT_EQ(app.call("list_projects").value, Json::array());
  // Importing again makes a new project.
  EXPECT_NE(import(p)["id"], a["id"]);
}

TEST_F(ProjectsCommands, OpenUnknownIdRepliesNullAndStillRefreshesTheEnvironment) {
  const Reply r = app.call("open_project", {{"id", "no-such-id"}});
  EXPECT_TRUE(r.ok && r.value.is_null());
  // The environment refresh runs in the background even though the id matched nothing; wait for it
  // before reading the snapshot.
  ASSERT_TRUE(app.ctx().runtime.wait_idle(std::chrono::seconds(20)));
  const auto stored = get_setting(app.ctx().state, "env.snapshot.v2");
  // The first check is that the read succeeded, the second that a value is stored.
  ASSERT_TRUE(stored && *stored);
  // Seven tool entries are recorded even though the sandbox machine is empty.
  EXPECT_EQ(Json::parse(**stored)["tools"].size(), 7u);
}

TEST_F(ProjectsCommands, ImportStartsProjectMapBuildAndEnvironmentRefresh) {
  const fs::path p = projects / "flutter_app";
  write_file(p / "pubspec.yaml", "name: flutter_app\ndependencies:\n  flutter:\n    sdk: flutter\n");
  write_file(p / "lib/main.dart", "import 'package:flutter/material.dart';\nvoid main() {}\n");
  EXPECT_EQ(import(p)["frameworks"], Json::array({"flutter"}));
  ASSERT_TRUE(app.ctx().runtime.wait_idle(std::chrono::seconds(20)));
  // The project map build started by import writes its file into the project's .zorv folder.
  EXPECT_TRUE(fs::is_regular_file(p / ".zorv" / "project-map.json"));
  const auto stored = get_setting(app.ctx().state, "env.snapshot.v2");
  ASSERT_TRUE(stored && *stored);
}

// ---- projects_base_dir ----

class BaseDir : public ::testing::Test {
 protected:
  // A non-string reply yields "", so the caller's EXPECT_EQ shows a readable difference instead of
  // get<> throwing.
  std::string base_dir() {
    const Reply r = app->call("projects_base_dir");
    EXPECT_TRUE(r.ok) << r.value.dump();
    return r.value.is_string() ? r.value.get<std::string>() : "";
  }
  ToolSandbox sandbox;
  std::unique_ptr<AppFixture> app = std::make_unique<AppFixture>();
};

// Candidates are checked in the order listed. With none present (a file named like one does not
// count), ZorvProjects is created under home.
TEST_F(BaseDir, EachCandidateFolderInTurnThenTheCreatedFolder) {
  const fs::path home = sandbox.home();
  // The first candidate present wins: remove them from the front to see each in turn.
  const char* candidates[] = {"AndroidStudioProjects", "WebstormProjects", "VSCodeProjects", "Projects", "Developer"};
  for (const char* c : candidates) fs::create_directories(home / c);
  for (const char* c : candidates) {
    EXPECT_EQ(base_dir(), (home / c).string());
    fs::remove(home / c);
  }
  write_file(home / "AndroidStudioProjects", "a file is not a folder");
  EXPECT_EQ(base_dir(), (home / "ZorvProjects").string());
  EXPECT_TRUE(fs::is_directory(home / "ZorvProjects"));
  // Asking again once the folder exists gives the same path without an error.
  EXPECT_EQ(base_dir(), (home / "ZorvProjects").string());  // already there: no error
}

// The setting is used only when it names an existing folder. A missing path, blanks and the empty
// string all fall back to the created ZorvProjects.
TEST_F(BaseDir, SettingIsUsedOnlyWhenItNamesAFolder) {
  TempDir preferred;
  const std::pair<std::string, std::string> cases[] = {
      {preferred.path().string(), preferred.path().string()},
      {(preferred / "missing").string(), (sandbox.home() / "ZorvProjects").string()},
      {"   ", (sandbox.home() / "ZorvProjects").string()},
      {"", (sandbox.home() / "ZorvProjects").string()},
  };
  EXPECT_EQ(base_dir(), (sandbox.home() / "ZorvProjects").string()) << "no setting";
  for (const auto& [setting, expected] : cases) {
    ASSERT_TRUE(put_setting(app->ctx().state, "projects.base_dir", setting));
    EXPECT_EQ(base_dir(), expected) << "setting '" << setting << "'";
  }
}

// HOME is tried first; USERPROFILE is used only when HOME is unset or not valid text. Each
// ScopedEnv restores its variable at the end of its block, so the nested blocks peel back one
// override at a time.
TEST_F(BaseDir, HomeComesFromHomeThenUserProfile) {
  TempDir profile;
  {
    testing::ScopedEnv userprofile("USERPROFILE", profile.path().string());
    EXPECT_EQ(base_dir(), (sandbox.home() / "ZorvProjects").string());
    {
      testing::ScopedEnv odd_home("HOME", (sandbox.root() / "home-\xff").string());
      EXPECT_EQ(base_dir(), (profile / "ZorvProjects").string()) << "HOME that is not text";
    }
    testing::ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_EQ(base_dir(), (profile / "ZorvProjects").string());
  }
  testing::ScopedEnv no_home("HOME", std::nullopt);
  // With HOME unset and USERPROFILE restored to its earlier state, no home can be found and the
  // command fails.
  const Reply r = app->call("projects_base_dir");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, Json({{"message", "could not resolve home directory"}}));
}

// Changes the working folder for one test and goes back.
class ScopedWorkingDir {
 public:
  // Saves the current folder before switching, so the destructor can go back to it.
  explicit ScopedWorkingDir(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedWorkingDir() { fs::current_path(old_); }

 private:
  fs::path old_;
};

// Running in an empty working folder shows that a relative HOME is not resolved against it. "",
// "relative" and "." all behave as if HOME were unset.
TEST_F(BaseDir, AnEmptyOrRelativeHomeCountsAsUnset) {
  TempDir cwd;
  ScopedWorkingDir in(cwd.path());
  TempDir profile;
  for (const char* home : {"", "relative", "."}) {
    SCOPED_TRACE(std::string("HOME=") + home);
    testing::ScopedEnv odd_home("HOME", home);
    {
      testing::ScopedEnv userprofile("USERPROFILE", profile.path().string());
      EXPECT_EQ(base_dir(), (profile / "ZorvProjects").string());
    }
    const Reply r = app->call("projects_base_dir");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, Json({{"message", "could not resolve home directory"}}));
  }
  // Nothing was made where the program runs.
  EXPECT_TRUE(fs::is_empty(cwd.path()));
}

// HOME names a regular file, so the ZorvProjects folder cannot be made under it and the failure is
// reported with an "io error: " prefix.
TEST_F(BaseDir, UncreatableFolderIsAnIoError) {
  const fs::path file_home = sandbox.root() / "home-is-a-file";
  write_file(file_home, "x");
  testing::ScopedEnv home("HOME", file_home.string());
  const Reply r = app->call("projects_base_dir");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.value["message"].get<std::string>().starts_with("io error: ")) << r.value.dump();
}

}  // namespace
}  // namespace zorv
