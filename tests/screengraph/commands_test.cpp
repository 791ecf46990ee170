// The commands through the real dispatcher, and reading the stored file.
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

// Walks one project through the states the store can be in: no file yet, a freshly built file, a
// folder that does not exist, a path that names a file, and a projectPath of the wrong JSON type.
TEST(ScreenGraphCommands, BuildThenGetAnswerTheSameGraph) {
  AppFixture app;
  TempDir root;
  write_fixture_app(root.path());
  const Json args = {{"projectPath", root.path().string()}};

  // Before any build the reply succeeds with a null value rather than an error, so a caller can
  // tell "no graph yet" apart from a failure.
  Reply r = app.call("screen_graph_get", args);
  ASSERT_TRUE(r.ok) << r.value.dump();
  EXPECT_TRUE(r.value.is_null());
  EXPECT_FALSE(fs::exists(root / ".zorv"));  // get never writes

  const Reply built = app.call("screen_graph_build", args);
  ASSERT_TRUE(built.ok) << built.value.dump();
  // Nine nodes and nine edges pin down what the walk keeps from the fixture app, including the
  // files and folders it must pass over, so a change to the skip rules or to call matching moves
  // these counts.
  EXPECT_EQ(built.value["nodes"].size(), 9u);
  EXPECT_EQ(built.value["edges"].size(), 9u);
  // The stored file holds exactly the compact dump of the build's reply, byte for byte, which is
  // what lets a later get hand the file back unchanged.
  EXPECT_EQ(built.value.dump(), zorv::testing::read_file(root / ".zorv/screen-graph.json"));
  r = app.call("screen_graph_get", args);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value, built.value);

  // A project folder that does not exist also reads as no graph, not as an error.
  r = app.call("screen_graph_get", {{"projectPath", (root / "missing").string()}});
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.value.is_null());

  const std::string file = (root / "lib/main.dart").string();
  // Building needs a directory, and a path to a file fails with a message object that names the
  // path.
  r = app.call("screen_graph_build", {{"projectPath", file}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, Json({{"message", "Not a directory: " + file}}));

  for (const char* command : {"screen_graph_get", "screen_graph_build"}) {
    SCOPED_TRACE(command);
    // An integer for projectPath fails for both commands, and unlike the command errors above the
    // value is a plain string, not a message object.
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
  // r.text is compared with the raw file, so any reformatting or reordering on the way out would
  // fail here even though the parsed value checked next would still match.
  EXPECT_EQ(r.text, stored);
  EXPECT_EQ(r.value, Json::parse(stored));

  // Each refused file still gives a successful reply with a null value. Trailing text, a file
  // holding only one of the required keys, and a duplicated key all count as no graph rather than
  // as an error.
  for (const std::string& refused : {stored + "x", std::string(R"({"generated_at":"t"})"),
                                    std::string(R"({"generated_at":"t","generated_at":"u"})")}) {
    write_file(root / ".zorv/screen-graph.json", refused);
    const Reply invalid = app.call("screen_graph_get", args);
    ASSERT_TRUE(invalid.ok);
    EXPECT_TRUE(invalid.value.is_null()) << refused;
  }
}

// The graph a reply carries with every preview's widget_tree taken out.
Json without_trees(Json g) {
  // Only object previews lose their tree, and a null or absent preview is left as it is.
  for (Json& n : g["nodes"])
    if (n.contains("preview") && n["preview"].is_object()) n["preview"].erase("widget_tree");
  return g;
}

// A stored graph laid out by hand: the tree as the first, a middle and the last member of its
// preview, white space around it, unknown keys beside it, a node without a preview.
std::string hand_laid_graph() {
  // flags holds every required preview member except the tree, so each node below is a complete
  // preview wherever its tree sits.
  const std::string flags = R"("has_appbar":true,"has_fab":false,"has_bottom_nav":false,"has_drawer":false,"elements":[])";
  const std::string tree = R"([{"widget":"Column","props":[["a","b"]],"children":[{"widget":"Text","label":"Hi","props":[],"children":[]}]}])";
  auto node = [](std::string name, std::string preview) {
    return R"({"id":")" + name + R"(","name":")" + name + R"(","file":"lib/x.dart","node_type":"screen","navigates_to":[],"preview":)" +
           preview + "}";
  };
  // total_screens is 4 for the four nodes. First, Middle and Last differ only in where the tree
  // sits and how it is spaced, so a lean reply must drop the member and stay valid JSON in each
  // spot, while Bare has a null preview.
  return R"({"generated_at":"t","root_name":"r","total_screens":4,"total_dialogs":0,"total_sheets":0,"nodes":[)" +
         node("First", "{ \"widget_tree\" : " + tree + " ,\n " + flags + "}") + "," +
         node("Middle", R"({"x":[1],)" + flags + R"(,"widget_tree":[],"bg_color":null})") + "," +
         node("Last", "{" + flags + ",\n  \"widget_tree\":" + tree + "\n}") + "," + node("Bare", "null") + R"(],"edges":[]})";
}

// Without widget trees the reply is the full one less each preview's widget_tree and nothing else,
// for a built graph, a hand-laid file and the build's own reply; one screen's tree is read alone.
TEST(ScreenGraphCommands, TheGraphWithoutWidgetTreesAndOneScreensTree) {
  // Runs the same checks on a graph the build wrote and on a hand-laid file, comparing widgetTrees
  // true, false and absent against the full stored text.
  AppFixture app;
  TempDir built_root, laid_root;
  write_fixture_app(built_root.path());
  write_file(laid_root / ".zorv/screen-graph.json", hand_laid_graph());
  const Json lean_build = {{"projectPath", built_root.path().string()}, {"widgetTrees", false}};
  const Reply lean_built = app.call("screen_graph_build", lean_build);
  ASSERT_TRUE(lean_built.ok) << lean_built.value.dump();

  for (const fs::path& root : {built_root.path(), laid_root.path()}) {
    SCOPED_TRACE(root.string());
    const std::string path = root.string();
    const Reply full = app.call("screen_graph_get", {{"projectPath", path}});
    const Reply kept = app.call("screen_graph_get", {{"projectPath", path}, {"widgetTrees", true}});
    const Reply lean = app.call("screen_graph_get", {{"projectPath", path}, {"widgetTrees", false}});
    ASSERT_TRUE(full.ok && kept.ok && lean.ok) << lean.value.dump();
    // is_text means the reply carries the stored text; if the file had been refused, the
    // comparisons below would be against a null value.
    ASSERT_TRUE(full.is_text()) << "the stored graph is refused";
    // widgetTrees true answers the same text as leaving the argument out.
    EXPECT_EQ(kept.text, full.text);
    EXPECT_EQ(Json::parse(lean.text), without_trees(Json::parse(full.text)));
    EXPECT_EQ(lean.text.find("widget_tree"), std::string::npos);

    const Json graph = Json::parse(full.text);
    for (const Json& n : graph["nodes"]) {
      const std::string name = n["name"];
      // screen_widget_tree answers one node's tree by name: the preview's widget_tree, or null for
      // a node such as Bare whose preview is null.
      const Reply tree = app.call("screen_widget_tree", {{"projectPath", path}, {"name", name}});
      ASSERT_TRUE(tree.ok) << name << tree.value.dump();
      EXPECT_EQ(Json::parse(tree.wire_text()), n["preview"].is_null() ? Json() : n["preview"]["widget_tree"]) << name;
    }
  }
  // A lean build reply still leaves the full trees in the stored file, and stripping the file
  // afterwards gives back the reply.
  EXPECT_EQ(Json::parse(lean_built.text), without_trees(Json::parse(zorv::testing::read_file(built_root / ".zorv/screen-graph.json"))));

  // No graph reads as none, as screen_graph_get answers; a name the graph lacks is an error.
  TempDir empty;
  // A file holding only generated_at is one the strict reader refuses.
  write_file(empty / "broken/.zorv/screen-graph.json", R"({"generated_at":"t"})");
  for (const fs::path& root : {empty / "missing", empty.path(), empty / "broken"}) {
    for (const char* command : {"screen_graph_get", "screen_widget_tree"}) {
      // For a missing folder, a folder without a graph file and a refused file, both commands
      // answer null without stored text, so no name lookup error can arise until a graph has been
      // read.
      const Reply r = app.call(command, {{"projectPath", root.string()}, {"name", "First"}, {"widgetTrees", false}});
      ASSERT_TRUE(r.ok) << command << " " << root << r.value.dump();
      EXPECT_TRUE(r.value.is_null() && !r.is_text()) << command << " " << root;
    }
  }
  // Once a graph is present, an unknown name is an error with a message, not a null.
  const Reply unknown = app.call("screen_widget_tree", {{"projectPath", laid_root.path().string()}, {"name", "Nowhere"}});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value, Json({{"message", "No screen named Nowhere in the screen graph"}}));
}

// Each case plants something at the graph's path that exists but cannot be read as text. Unlike a
// refused file, these surface as Io errors from the loader and as failed replies from both
// commands.
TEST(ScreenGraphCommands, AFileThatCannotBeReadAsTextIsAnIoError) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> plant;
  } cases[] = {
      {"UTF-16", [](const fs::path& p) { write_file(p, std::string("\xFF\xFE{\0}\0", 6)); }},
      {"a folder", [](const fs::path& p) { fs::create_directories(p); }},
      {"a FIFO that nobody writes", [](const fs::path& p) {
         fs::create_directories(p.parent_path());
         // With no writer, a plain blocking open for reading would wait forever, so this case
         // passes only if the loader does not block on the FIFO.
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
    for (const char* command : {"screen_graph_get", "screen_widget_tree"}) {
      const Reply r = app.call(command, {{"projectPath", root.path().string()}, {"name", "A"}, {"widgetTrees", false}});
      EXPECT_FALSE(r.ok) << command;
      ASSERT_TRUE(r.value.contains("message")) << r.value.dump();
      // Replies carry the Io error as a message starting with "io error: ".
      EXPECT_TRUE(r.value["message"].get<std::string>().starts_with("io error: ")) << r.value.dump();
    }
  }
}

}  // namespace
}  // namespace zorv::screengraph
