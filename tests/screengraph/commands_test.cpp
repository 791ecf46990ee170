// The two commands through the real dispatcher, and reading the stored file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "screengraph/fixture_app.h"
#include "screengraph/model.h"
#include "support/app_fixture.h"

namespace zorv::screengraph {
namespace {

namespace fs = std::filesystem;
using zorv::testing::AppFixture;
using zorv::testing::TempDir;
using zorv::testing::write_file;

TEST(ScreenGraphCommands, BuildThenGetAnswerTheSameGraph) {
  AppFixture app;
  TempDir root;
  write_fixture_app(root.path());
  const Json args = {{"projectPath", root.path().string()}};

  Reply r = app.call("screen_graph_get", args);
  ASSERT_TRUE(r.ok) << r.value.dump();
  EXPECT_TRUE(r.value.is_null());
  EXPECT_FALSE(fs::exists(root / ".zorv"));  // get never writes

  const Reply built = app.call("screen_graph_build", args);
  ASSERT_TRUE(built.ok) << built.value.dump();
  EXPECT_EQ(built.value["nodes"].size(), 9u);
  EXPECT_EQ(built.value["edges"].size(), 9u);
  EXPECT_EQ(built.value.dump(), zorv::testing::read_file(root / ".zorv/screen-graph.json"));
  r = app.call("screen_graph_get", args);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value, built.value);

  r = app.call("screen_graph_get", {{"projectPath", (root / "missing").string()}});
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.value.is_null());

  const std::string file = (root / "lib/main.dart").string();
  r = app.call("screen_graph_build", {{"projectPath", file}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, Json({{"message", "Not a directory: " + file}}));

  for (const char* command : {"screen_graph_get", "screen_graph_build"}) {
    SCOPED_TRACE(command);
    r = app.call(command, {{"projectPath", 7}});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.value.is_string()) << r.value.dump();  // the dispatcher's own argument error
  }
}

// What the strict reader accepts goes out as the file's own bytes (no document is built): keys in
// any order, unknown keys, a left-out or null preview, white space between tokens.
TEST(ScreenGraphCommands, GetAnswersTheFileItAcceptsAsItIs) {
  AppFixture app;
  TempDir root;
  const Json args = {{"projectPath", root.path().string()}};
  const std::string stored =
      R"({"total_sheets":0,"extra":[1],"generated_at":"t","root_name":"r","total_screens":1,"total_dialogs":0,)"
      "\n  "
      R"("nodes":[{"id":"A","name":"A","file":"a.dart","node_type":"screen","navigates_to":[],"preview":null},)"
      R"({"id":"B","name":"B","file":"b.dart","node_type":"screen","navigates_to":[],"preview":{"has_appbar":true,)"
      R"("has_fab":false,"has_bottom_nav":false,"has_drawer":false,"elements":[{"kind":"card"}],"widget_tree":[]}}],)"
      R"("edges":[]})"
      "\n";
  write_file(root / ".zorv/screen-graph.json", stored);
  const Reply r = app.call("screen_graph_get", args);
  ASSERT_TRUE(r.ok) << r.value.dump();
  EXPECT_EQ(r.text, stored);
  EXPECT_EQ(r.value, Json::parse(stored));

  for (const std::string refused : {stored + "x", std::string(R"({"generated_at":"t"})"),
                                    std::string(R"({"generated_at":"t","generated_at":"u"})")}) {
    write_file(root / ".zorv/screen-graph.json", refused);
    const Reply invalid = app.call("screen_graph_get", args);
    ASSERT_TRUE(invalid.ok);
    EXPECT_TRUE(invalid.value.is_null()) << refused;
  }
}

TEST(ScreenGraphCommands, AFileThatCannotBeReadAsTextIsAnIoError) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> plant;
  } cases[] = {
      {"UTF-16", [](const fs::path& p) { write_file(p, std::string("\xFF\xFE{\0}\0", 6)); }},
      {"a folder", [](const fs::path& p) { fs::create_directories(p); }},
      {"a FIFO that nobody writes", [](const fs::path& p) {
         fs::create_directories(p.parent_path());
         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
       }},
  };
  AppFixture app;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    c.plant(root / ".zorv/screen-graph.json");
    auto loaded = load_screen_graph(root.path().string());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, AppError::Kind::Io);
    const Reply r = app.call("screen_graph_get", {{"projectPath", root.path().string()}});
    EXPECT_FALSE(r.ok);
    ASSERT_TRUE(r.value.contains("message")) << r.value.dump();
    EXPECT_TRUE(r.value["message"].get<std::string>().starts_with("io error: ")) << r.value.dump();
  }
}

}  // namespace
}  // namespace zorv::screengraph
