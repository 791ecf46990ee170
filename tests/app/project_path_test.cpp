// Every command that takes a project path, through the real dispatcher: a path holding a NUL gets
// the command's own reply for a missing folder (never the folder before the NUL; git refuses it as it
// refuses a NUL in any argument), the program's files are never looked for in the working folder, and
// the spellings
// "P/.", "P/lib/..", "P/" and "P//lib/.." of one folder agree on what they open and what its root is
// called.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/clock.h"
#include "store/settings.h"
#include "support/app_fixture.h"
#include "support/fake_provider.h"
#include "support/fake_tools.h"
#include "toolchain/snapshot.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using testing::AppFixture;
using testing::FakeProvider;
using testing::FakeReply;
using testing::TempDir;
using testing::ToolSandbox;
using testing::write_file;

class ProjectPathArgument : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(project / "lib/main.dart", "void main() {}\n");
    auto& state = app.ctx().state;
    ASSERT_TRUE(put_setting(state, "ai.base_url", fake.base_url()).has_value());
    ASSERT_TRUE(put_setting(state, "ai.api_key", "sk-test").has_value());
    ASSERT_TRUE(put_setting(state, "ai.model", "deepseek-chat").has_value());
    toolchain::save_env_snapshot(state, {.tools = {}, .captured_at = platform::unix_now_secs()});
  }

  // The error event that ended a worker task started on this path.
  std::string worker_error(const std::string& path) {
    const Reply r = app.call("worker_start", {{"projectPath", path}, {"prompt", "hi"}});
    EXPECT_TRUE(r.ok) << r.value.dump();
    const std::string id = r.value.is_string() ? r.value.get<std::string>() : "";
    auto ended = [&](const auto& events) {
      for (const auto& e : events)
        if (e.payload["task_id"] == id && e.payload["type"] == "done") return true;
      return false;
    };
    EXPECT_TRUE(app.sink().wait_for(ended));
    for (const auto& e : app.sink().named("worker-event"))
      if (e.payload["task_id"] == id && e.payload["type"] == "error") return e.payload["message"];
    return "";
  }

  // The last event of a function-calling agent task started on this path ("done" or the error).
  std::string agent_end(const std::string& path) {
    const Reply r = app.call("start_agent_task", {{"projectPath", path}, {"prompt", "hi"}});
    EXPECT_TRUE(r.ok) << r.value.dump();
    const std::string id = r.value.is_string() ? r.value.get<std::string>() : "";
    auto last = [&](const std::vector<testing::RecordedEvent>& events) -> std::optional<Json> {
      for (const auto& e : events)
        if (e.name == "agent-event" && e.payload["task_id"] == id &&
            (e.payload["kind"] == "done" || e.payload["kind"] == "error"))
          return e.payload;
      return std::nullopt;
    };
    EXPECT_TRUE(app.sink().wait_for([&](const auto& events) { return last(events).has_value(); }));
    const auto end = last(app.sink().events());
    return end ? (*end)["kind"] == "done" ? "done" : (*end)["content"].get<std::string>() : "";
  }

  std::vector<std::string> entries_of_project() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(project)) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  ToolSandbox sandbox;
  // A git that writes down where each init ran: a missing folder keeps it from starting at all.
  fs::path git_log = sandbox.root() / "git.log";
  fs::path git = sandbox.tool("git", "if [ \"$1\" = init ]; then pwd -P >> '" + git_log.string() + "'; fi");
  FakeProvider fake;
  TempDir dir;
  fs::path project = dir / "proj";
  AppFixture app;
};

struct CommandCase {
  std::string command;
  std::function<Json(const std::string&)> args;
  // The reply for a folder that does not exist at `path`.
  std::function<Json(const std::string&)> missing_reply;
  bool ok = false;
};

TEST_F(ProjectPathArgument, ANulIsAMissingFolderForEveryCommand) {
  const std::string missing_io = "io error: " + os_error_text(ENOENT);
  const std::vector<CommandCase> cases = {
      {"fs_tree", [](const std::string& p) { return Json{{"projectPath", p}}; },
       [](const std::string& p) { return Json{{"message", "Not a directory: " + p}}; }},
      {"fs_read", [](const std::string& p) { return Json{{"projectPath", p}, {"path", "lib/main.dart"}}; },
       [&](const std::string&) { return Json{{"message", missing_io}}; }},
      {"fs_write",
       [](const std::string& p) { return Json{{"projectPath", p}, {"path", "lib/new.dart"}, {"content", "x"}}; },
       [&](const std::string&) { return Json{{"message", missing_io}}; }},
      {"project_map_build", [](const std::string& p) { return Json{{"projectPath", p}}; },
       [](const std::string& p) { return Json{{"message", "Not a directory: " + p}}; }},
      {"project_map_get", [](const std::string& p) { return Json{{"projectPath", p}}; },
       [](const std::string&) { return Json(nullptr); }, true},
      {"import_project", [](const std::string& p) { return Json{{"path", p}}; },
       [](const std::string& p) { return Json{{"message", "Not a directory: " + p}}; }},
      {"test_agent_start", [](const std::string& p) { return Json{{"projectPath", p}}; },
       [](const std::string&) { return Json{{"message", "Not a Flutter project (no pubspec.yaml)"}}; }},
  };
  const auto before = entries_of_project();
  const std::string missing = (project / "missing").string();
  for (const std::string& nul : {project.string() + std::string("\0", 1), project.string() + std::string("\0/lib", 5),
                                 (project / "lib").string() + std::string("\0/..", 4)}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.command + " " + Json(nul).dump());
      const Reply for_missing = app.call(c.command, c.args(missing));
      const Reply for_nul = app.call(c.command, c.args(nul));
      EXPECT_EQ(for_missing.ok, c.ok);
      EXPECT_EQ(for_missing.value, c.missing_reply(missing));
      EXPECT_EQ(for_nul.ok, c.ok);
      EXPECT_EQ(for_nul.value, c.missing_reply(nul));
    }
    SCOPED_TRACE("git_init " + Json(nul).dump());
    EXPECT_EQ(app.call("git_init", {{"projectPath", missing}}).value,
              (Json{{"message", "git not found / failed: " + missing + ": " + os_error_text(ENOENT)}}));
    // As git's other commands refuse a NUL in any argument.
    EXPECT_EQ(app.call("git_init", {{"projectPath", nul}}).value, (Json{{"message", "git argument contains a NUL byte"}}));
    SCOPED_TRACE("tasks " + Json(nul).dump());
    EXPECT_EQ(worker_error(missing), "Project path not found: " + missing);
    EXPECT_EQ(worker_error(nul), "Project path not found: " + nul);
    EXPECT_EQ(agent_end(missing), "Project path not found: " + missing);
    EXPECT_EQ(agent_end(nul), "Project path not found: " + nul);
  }
  EXPECT_TRUE(testing::read_file(git_log).empty()) << "git never ran";
  EXPECT_TRUE(fake.requests().empty()) << "no task reached the model";
  EXPECT_EQ(entries_of_project(), before) << "nothing was written into the folder before the NUL";
  EXPECT_EQ(app.call("list_projects").value, Json::array());
}

// The working folder is no project: "" and relative paths are missing folders to every command that
// writes or reads the program's files in a project, even where the relative path names a folder.
TEST_F(ProjectPathArgument, AnEmptyOrRelativePathIsAMissingFolderForTheProgramsFiles) {
  const std::string missing_io = os_error_text(ENOENT);
  const std::vector<CommandCase> cases = {
      {"blueprint_save", [](const std::string& p) { return Json{{"projectPath", p}, {"content", "# plan"}}; },
       [&](const std::string&) { return Json{{"message", "io error: " + missing_io}}; }},
      {"blueprint_get", [](const std::string& p) { return Json{{"projectPath", p}}; },
       [](const std::string&) { return Json(nullptr); }, true},
      {"backend_save", [](const std::string& p) { return Json{{"projectPath", p}, {"data", "{}"}}; },
       [&](const std::string&) { return Json(missing_io); }},
      {"backend_load", [](const std::string& p) { return Json{{"projectPath", p}}; },
       [](const std::string&) { return Json(nullptr); }, true},
      {"project_map_build", [](const std::string& p) { return Json{{"projectPath", p}}; },
       [](const std::string& p) { return Json{{"message", "Not a directory: " + p}}; }},
      {"project_map_get", [](const std::string& p) { return Json{{"projectPath", p}}; },
       [](const std::string&) { return Json(nullptr); }, true},
      {"screen_graph_build", [](const std::string& p) { return Json{{"projectPath", p}}; },
       [](const std::string& p) { return Json{{"message", "Not a directory: " + p}}; }},
      {"screen_graph_get", [](const std::string& p) { return Json{{"projectPath", p}}; },
       [](const std::string&) { return Json(nullptr); }, true},
  };
  // The working folder holds the project, with the program's files in place, under a relative name.
  write_file(project / ".zorv/blueprint.md", "# kept\n");
  write_file(project / ".zorv/backend.json", "{}");
  ASSERT_TRUE(app.call("project_map_build", {{"projectPath", project.string()}}).ok);
  ASSERT_TRUE(app.call("screen_graph_build", {{"projectPath", project.string()}}).ok);
  const auto before = entries_of_project();
  const fs::path was = fs::current_path();
  fs::current_path(dir.path());
  for (const std::string& path : {std::string(), std::string("proj"), std::string("./proj"), std::string("proj/lib/..")}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.command + " " + Json(path).dump());
      const Reply r = app.call(c.command, c.args(path));
      EXPECT_EQ(r.ok, c.ok);
      EXPECT_EQ(r.value, c.missing_reply(path));
    }
  }
  EXPECT_FALSE(fs::exists(dir / ".zorv"));
  fs::current_path(was);
  EXPECT_EQ(entries_of_project(), before);
}

TEST_F(ProjectPathArgument, SpellingsOfOneFolderOpenItAndNameItAlike) {
  const std::string name = project.filename().string();
  const std::string p = project.string();
  for (const std::string& spelling : {p, p + "/.", p + "/lib/..", p + "/", p + "//lib/..", p + "/./lib/../"}) {
    SCOPED_TRACE(spelling);
    const Reply tree = app.call("fs_tree", {{"projectPath", spelling}});
    ASSERT_TRUE(tree.ok) << tree.value.dump();
    EXPECT_EQ(tree.value["name"], name);
    EXPECT_EQ(tree.value["children"][0]["path"], "lib");

    const Reply built = app.call("project_map_build", {{"projectPath", spelling}});
    ASSERT_TRUE(built.ok) << built.value.dump();
    EXPECT_EQ(built.value["root_name"], name);
    EXPECT_EQ(built.value["nodes"][0]["id"], "lib/main.dart");
    EXPECT_EQ(app.call("project_map_get", {{"projectPath", spelling}}).value, built.value);

    EXPECT_EQ(app.call("fs_read", {{"projectPath", spelling}, {"path", "lib/main.dart"}}).value, "void main() {}\n");
    EXPECT_TRUE(app.call("fs_write", {{"projectPath", spelling}, {"path", "lib/w.txt"}, {"content", spelling}}).ok);
    EXPECT_EQ(testing::read_file(project / "lib/w.txt"), spelling);

    const Reply imported = app.call("import_project", {{"path", spelling}});
    ASSERT_TRUE(imported.ok) << imported.value.dump();
    EXPECT_EQ(imported.value["path"], spelling);

    // The tasks get past their folder check and reach the model.
    fake.push(FakeReply::json(401, {{"error", {{"message", "bad key"}}}}));
    const std::string error = worker_error(spelling);
    EXPECT_TRUE(error.starts_with("Provider error (401")) << error;
    fake.push(FakeReply::json(401, {{"error", {{"message", "bad key"}}}}));
    EXPECT_NE(agent_end(spelling), "Project path not found: " + spelling);

    EXPECT_TRUE(app.call("git_init", {{"projectPath", spelling}}).ok);
  }
  // git ran in the project folder itself every time.
  std::string expected;
  for (int i = 0; i < 6; ++i) expected += p + "\n";
  EXPECT_EQ(testing::read_file(git_log), expected);
  ASSERT_TRUE(app.ctx().runtime.wait_idle(std::chrono::seconds(20)));
}

}  // namespace
}  // namespace zorv
