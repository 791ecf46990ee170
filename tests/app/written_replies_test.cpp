// Replies written as text carry the very bytes the document form gave: for each such command, its
// text beside the JSON library's dump of what its typed function answers, on fixtures holding quotes,
// control characters, non-ASCII and bytes that are not UTF-8.
#include <gtest/gtest.h>

#include "app/chats.h"
#include "brain/brain.h"
#include "files/tree.h"
#include "git/runner.h"
#include "git/status.h"
#include "memory/store.h"
#include "platform/clock.h"
#include "projectmap/model.h"
#include "screengraph/model.h"
#include "support/app_fixture.h"
#include "support/fake_tools.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

// File names with a quote, backslash, tab, non-ASCII text and a byte that is not UTF-8, so every
// text reply must carry them unchanged.
constexpr const char* kOddNames[] = {"plain.dart", "with \"quote\".dart", "back\\slash.dart", "tab\there.dart",
                                     "caf\xc3\xa9.dart", "stray \xff byte.dart"};

// Each screen file holds two widget classes and a navigation push, giving the screen graph at
// least two nodes. The pubspec, service and manifest give the scans more to report.
void fill_project(const fs::path& root) {
  write_file(root / "pubspec.yaml", "name: demo\ndependencies:\n  http: ^1.0.0\n  provider: any\n");
  for (const char* name : kOddNames) {
    write_file(root / "lib/screens" / name,
               "import 'package:flutter/material.dart';\nclass HomeScreen extends StatelessWidget {\n"
               "  Widget build(BuildContext context) => Scaffold(appBar: AppBar(title: Text('Caf\xc3\xa9 \"1\"')),\n"
               "      body: ElevatedButton(onPressed: () => Navigator.push(context, MaterialPageRoute(builder: (_) => "
               "OtherScreen())), child: Text('Go')));\n}\nclass OtherScreen extends StatelessWidget {\n"
               "  Widget build(BuildContext context) => const Scaffold();\n}\n");
  }
  write_file(root / "lib/services/api_service.dart", "class ApiService {}\n");
  write_file(root / "android/app/src/main/AndroidManifest.xml",
             "<manifest><uses-permission android:name=\"android.permission.INTERNET\"/></manifest>\n");
}

class WrittenReplies : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed clock makes timestamps in the written reply and in the typed function's answer
    // equal.
    platform::pin_clock_for_tests(platform::SysTime{std::chrono::seconds(1'700'000'000)});
    fill_project(project_.path());
  }
  void TearDown() override { platform::pin_clock_for_tests(std::nullopt); }

  // The reply's text, checked to be a written one.
  std::string text_of(const std::string& command, const Json& args) {
    // Fails the test unless the command succeeded and answered with text rather than a JSON value.
    const Reply r = app_.call(command, args);
    EXPECT_TRUE(r.ok) << r.value.dump();
    EXPECT_TRUE(r.is_text()) << command;
    return r.text;
  }
  Json project_arg() const { return {{"projectPath", project_.path().string()}}; }

  testing::TempDir project_;
  testing::AppFixture app_;
};

TEST_F(WrittenReplies, FileTreeAndProjectScan) {
  // Each command's text must equal the JSON dump of what the typed function returns for the same
  // folder.
  EXPECT_EQ(text_of("fs_tree", project_arg()), json_dump(Json(*files::project_tree(project_.path()))));
  EXPECT_EQ(text_of("analyze_project", project_arg()),
            json_dump(Json(*brain::scan_project_brain(project_.path().string()))));
}

TEST_F(WrittenReplies, ProjectMapAndScreenGraphBuiltThenRead) {
  const std::string root = project_.path().string();
  const std::string map = text_of("project_map_build", project_arg());
  auto stored_map = projectmap::load_project_map(root);
  ASSERT_TRUE(stored_map && *stored_map);
  // The build reply must match what was stored, and the get command must return the same text
  // again.
  EXPECT_EQ(map, json_dump(Json(**stored_map)));
  EXPECT_EQ(text_of("project_map_get", project_arg()), map);

  const std::string graph = text_of("screen_graph_build", project_arg());
  auto stored_graph = screengraph::load_screen_graph(root);
  ASSERT_TRUE(stored_graph && *stored_graph);
  EXPECT_GE((*stored_graph)->nodes.size(), 2u);
  EXPECT_EQ(graph, json_dump(Json(**stored_graph)));
  // The graph file on disk holds the very bytes of the reply.
  EXPECT_EQ(graph, testing::read_file(project_ / ".zorv/screen-graph.json"));
  EXPECT_EQ(text_of("screen_graph_get", project_arg()), graph);
}

TEST_F(WrittenReplies, MemoriesAndChats) {
  AppState& st = app_.ctx().state;
  const std::string p = project_.path().string();
  for (const char* text : {"plain", "quote \" and \\ and \n newline", "caf\xc3\xa9 \xe2\x82\xac", "\x01 control"})
    ASSERT_TRUE(memory::insert_memory(st, p, "task", text, "chat", memory::local_embedding(text)));
  EXPECT_EQ(text_of("memory_list", project_arg()), json_dump(Json(*memory::list_memories(st, p, 200))));
  // A limit of 0 yields an empty list.
  EXPECT_EQ(text_of("memory_list", {{"projectPath", p}, {"limit", 0}}), "[]");

  ASSERT_TRUE(save_chat(st, "c1", p, "Title \"one\" caf\xc3\xa9", "{\"v\":1,\"blocks\":[]}"));
  ASSERT_TRUE(save_chat(st, "c2", p, "two\tlines\n", "{}"));
  EXPECT_EQ(text_of("chats_list", project_arg()), json_dump(Json(*list_chats(st, p))));
  // A project with no chats gives "[]".
  EXPECT_EQ(text_of("chats_list", {{"projectPath", "/nowhere"}}), "[]");
}

TEST_F(WrittenReplies, GitStatus) {
  const fs::path repo = project_.path();
  // Ignoring the system git config and fixing both dates keeps the commit independent of the
  // machine it runs on.
  testing::ScopedEnv no_system("GIT_CONFIG_NOSYSTEM", "1");
  testing::ScopedEnv date("GIT_AUTHOR_DATE", "2001-01-01T00:00:00Z");
  testing::ScopedEnv committer_date("GIT_COMMITTER_DATE", "2001-01-01T00:00:00Z");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"init", "-q"}, {"config", "user.name", "Ren\xc3\xa9 \"Dev\""},
        {"config", "user.email", "dev@example.com"}, {"add", "-A"},
        {"commit", "-q", "-m", "first \"commit\" caf\xc3\xa9"}})
    ASSERT_TRUE(git::run_git(repo, args)) << args[0];
  // Leaves one staged change, one untracked file with odd characters and one unstaged change, so
  // the status holds several kinds of entry.
  write_file(repo / "lib/screens/plain.dart", "changed\n");
  write_file(repo / "new \"file\" caf\xc3\xa9.txt", "new\n");
  ASSERT_TRUE(git::run_git(repo, {"add", "lib/screens/plain.dart"}));
  write_file(repo / "lib/services/api_service.dart", "changed too\n");
  EXPECT_EQ(text_of("git_status", project_arg()), json_dump(Json(git::git_status(repo))));
  // A path that does not exist answers with the dump of an empty GitStatus rather than an error.
  EXPECT_EQ(text_of("git_status", {{"projectPath", (repo / "lib").string() + "/nope"}}),
            json_dump(Json(git::GitStatus{})));
}

}  // namespace
}  // namespace zorv
