// The map by folder: grouping, its text, and the commands' "view" argument.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "projectmap/folder_view.h"
#include "support/app_fixture.h"

namespace zorv::projectmap {
namespace {

using testing::AppFixture;
using testing::TempDir;
using testing::write_file;

// The name is the part after the last '/', or the whole id when there is none, so
// "lib/ui/home.dart" gives "home.dart"; the language is always "dart" and symbols and imports are
// empty.
MapNode node(std::string id, std::string layer, std::uint64_t loc) {
  const auto cut = id.rfind('/');
  std::string name = cut == std::string::npos ? id : id.substr(cut + 1);
  return {std::move(id), std::move(name), "dart", std::move(layer), loc, {}, {}};
}

TEST(ProjectMapFolders, GroupsFilesAndMergesImportsPerFolderPair) {
  ProjectMap m;
  m.root_name = "shop";
  m.nodes = {node("main.dart", "other", 10),
             node("lib/ui/home.dart", "ui", 300),
             node("lib/ui/widgets.dart", "ui", 100),
             node("lib/ui/home_state.dart", "state", 350),
             node("lib/data/api.dart", "service", 50),
             node("lib/data/user.dart", "model", 50),
             node("gen/a.g.dart", "generated", 5),
             node("gen/b.g.dart", "built", 5)};
  // Some edges end at files that are not nodes (pubspec.yaml, nowhere.dart) and must be dropped;
  // home→widgets stays inside lib/ui and must not become an arrow.
  m.edges = {{"main.dart", "lib/ui/home.dart"},          {"lib/ui/home.dart", "lib/ui/widgets.dart"},
             {"lib/ui/home.dart", "lib/data/api.dart"},  {"lib/ui/home.dart", "lib/data/user.dart"},
             {"lib/ui/widgets.dart", "lib/data/api.dart"}, {"lib/ui/home_state.dart", "pubspec.yaml"},
             {"nowhere.dart", "lib/ui/home.dart"},       {"lib/data/api.dart", "main.dart"},
             {"lib/ui/home_state.dart", "lib/data/api.dart"}, {"lib/ui/widgets.dart", "main.dart"}};
  // Folders come in the order their first file appears, and the root folder "" is named after
  // root_name.
  const FolderMap fm = folders_of(m);
  EXPECT_EQ(fm.folders, (std::vector<MapFolder>{
                            {"", "shop", 10, "other", 1},
                            {"lib/ui", "ui", 750, "ui", 3},         // ui 400 lines against state 350
                            {"lib/data", "data", 100, "service", 2},  // a tie goes to the layer listed first
                            {"gen", "gen", 10, "generated", 2},     // between unlisted layers, the first seen
                        }));
  // The weight 4 on lib/ui→lib/data counts home→api, home→user, widgets→api and home_state→api;
  // arrows keep the order of each pair's first edge, so widgets→main's {1,0} comes last.
  EXPECT_EQ(fm.arrows, (std::vector<FolderArrow>{{0, 1, 1}, {1, 2, 4}, {2, 0, 1}, {1, 0, 1}}));

  // The folder view repeats the whole map's header fields unchanged, as the loop below checks key
  // by key.
  const Json view = Json::parse(write_folder_view_json(m));
  Json whole = Json::parse(write_project_map_json(m));
  for (const char* key : {"generated_at", "root_name", "total_files", "total_loc", "languages", "layers"})
    EXPECT_EQ(view[key], whole[key]) << key;
  // file_count is the number of nodes, here 8 across the four folders.
  EXPECT_EQ(view["file_count"], 8);
  EXPECT_EQ(view["folders"][1], Json({{"path", "lib/ui"}, {"name", "ui"}, {"loc", 750}, {"layer", "ui"}, {"files", 3}}));
  // By source and target, each target after the first as its gap from the one before.
  EXPECT_EQ(view["arrows"], "0:1;1:0 2,4;2:0");

  // With an empty root_name the root folder is named "/".
  m.root_name.clear();
  EXPECT_EQ(folders_of(m).folders[0].name, "/");
}

// The folders and weights found from the whole reply as the page reads it, for comparing.
Json grouped(const Json& whole) {
  std::map<std::string, std::size_t> index;
  std::map<std::string, std::string> folder_of_file;
  Json folders = Json::array();
  for (const Json& n : whole["nodes"]) {
    // A file's folder is its id up to the last '/', or "" for a file at the top.
    const std::string id = n["id"], path = id.find('/') == std::string::npos ? "" : id.substr(0, id.rfind('/'));
    folder_of_file[id] = path;
    // emplace succeeds only the first time a folder is seen, so folders are numbered in order of
    // first appearance, as the view numbers them.
    if (index.emplace(path, folders.size()).second) folders.push_back({{"path", path}, {"loc", 0}, {"files", 0}});
    Json& f = folders[index[path]];
    f["loc"] = f["loc"].get<std::uint64_t>() + n["loc"].get<std::uint64_t>();
    f["files"] = f["files"].get<std::uint64_t>() + 1;
  }
  std::map<std::pair<std::size_t, std::size_t>, int> weights;
  for (const Json& e : whole["edges"]) {
    const std::size_t from = index[folder_of_file[e["from"]]], to = index[folder_of_file[e["to"]]];
    // Each edge between two different folders adds one to that ordered pair; edges inside a folder
    // are not counted.
    if (from != to) ++weights[{from, to}];
  }
  return {{"folders", folders}, {"weights", weights}};
}

Json grouped_view(const Json& view) {
  Json folders = Json::array();
  for (const Json& f : view["folders"]) folders.push_back({{"path", f["path"]}, {"loc", f["loc"]}, {"files", f["files"]}});
  std::map<std::pair<std::size_t, std::size_t>, int> weights;
  // "from:to[,weight] gap[,weight] …;from:…" (see write_folder_view_json).
  std::istringstream groups(view["arrows"].get<std::string>());
  // Groups are split on ';', each holding its source, a colon and arrows separated by spaces.
  for (std::string group; std::getline(groups, group, ';');) {
    std::size_t from = 0, to = 0, colon = group.find(':');
    EXPECT_NE(colon, std::string::npos) << group;
    from = std::stoul(group.substr(0, colon));
    std::istringstream arrows(group.substr(colon + 1));
    // to restarts at 0 for each group and every arrow adds its gap, so targets are a running sum:
    // "0 2,4" names targets 0 and 2.
    for (std::string arrow; arrows >> arrow;) {
      std::size_t gap = 0;
      // sscanf returns 1 when the arrow has no ",weight" part, leaving the weight at its default
      // of 1.
      int weight = 1;
      EXPECT_GE(std::sscanf(arrow.c_str(), "%zu,%d", &gap, &weight), 1) << arrow;
      to += gap;
      // A target met twice in a group would mean the same pair was written twice, which the view
      // must never do.
      EXPECT_FALSE(weights.contains({from, to})) << group;
      weights[{from, to}] = weight;
    }
  }
  return {{"folders", folders}, {"weights", weights}};
}

TEST(ProjectMapFolders, TheCommandsAnswerTheFolderViewOfTheStoredMap) {
  AppFixture app;
  TempDir root;
  // File i lives in part(i%3); its first import goes to f(i+1), which lives in the next part, and
  // its second to f(i+3), which lives in the same part, so each file has one import across folders
  // and one inside its own.
  for (int i = 0; i < 12; ++i)
    write_file(root.path() / "lib" / ("part" + std::to_string(i % 3)) / ("f" + std::to_string(i) + ".dart"),
               "import 'package:app/part" + std::to_string((i + 1) % 3) + "/f" + std::to_string((i + 1) % 12) +
                   ".dart';\nimport 'package:app/part" + std::to_string(i % 3) + "/f" + std::to_string((i + 3) % 12) +
                   ".dart';\nclass W" + std::to_string(i) + " extends StatelessWidget {}\n");
  // main.dart sits at the root, giving a fourth folder and a 13th file.
  write_file(root.path() / "main.dart", "import 'package:app/part0/f0.dart';\nvoid main() {}\n");
  const Json plain = {{"projectPath", root.path().string()}};
  Json folders = plain;
  folders["view"] = "folders";

  // Asking for the folder view before any build still answers null, not an error.
  Reply r = app.call("project_map_get", folders);
  ASSERT_TRUE(r.ok) << r.value.dump();
  EXPECT_TRUE(r.value.is_null());

  const Reply view = app.call("project_map_build", folders);
  ASSERT_TRUE(view.ok);
  const std::string stored = testing::read_file(root.path() / ".zorv/project-map.json");
  const Json whole = Json::parse(stored);
  // Building with the folder view still stores the whole map, and the plain get answers exactly
  // the stored text.
  EXPECT_EQ(app.call("project_map_get", plain).value.dump(), stored);  // the whole map's reply is unchanged
  EXPECT_EQ(app.call("project_map_get", folders).value, view.value);
  EXPECT_EQ(view.value["folders"].size(), 4u);
  // The view's folders and arrow weights must match a grouping worked out separately from the
  // whole stored map.
  EXPECT_EQ(grouped_view(view.value), grouped(whole));
  EXPECT_EQ(view.value["file_count"], 13);

  // A damaged file fails the folder view with the same error as the whole map.
  write_file(root.path() / ".zorv/project-map.json", "\xc3\x28");
  r = app.call("project_map_get", folders);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, Json({{"message", "stream did not contain valid UTF-8"}}));
  const std::string missing = (root.path() / "nope").string();
  r = app.call("project_map_build", {{"projectPath", missing}, {"view", "folders"}});
  EXPECT_EQ(r.value, Json({{"message", "Not a directory: " + missing}}));

  // Both commands refuse any view other than "folders", including one that is not a string.
  for (const char* command : {"project_map_get", "project_map_build"}) {
    r = app.call(command, {{"projectPath", root.path().string()}, {"view", "files"}});
    EXPECT_FALSE(r.ok) << command;
    EXPECT_EQ(r.value, Json({{"message", "unknown view `files`, expected `folders`"}})) << command;
    r = app.call(command, {{"projectPath", root.path().string()}, {"view", 3}});
    EXPECT_FALSE(r.ok) << command;
  }
}

}  // namespace
}  // namespace zorv::projectmap
