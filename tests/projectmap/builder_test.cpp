// Whole builds over real folders: the walk, node rules, import resolution and the saved file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "projectmap/builder.h"
#include "support/temp_dir.h"

namespace zorv::projectmap {
namespace {

using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

void touch_many(const fs::path& folder, int count, const char* prefix) {
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%05d.txt", prefix, i);
    std::ofstream(folder / name).put('x');
  }
}

std::vector<std::string> walked_files(const fs::path& root) {
  std::vector<std::string> rels;
  walk_project_files(root, [&](const platform::WalkEntry& e) { rels.push_back(e.rel); });
  return rels;
}

const MapNode* find_node(const ProjectMap& m, std::string_view id) {
  for (const auto& n : m.nodes)
    if (n.id == id) return &n;
  return nullptr;
}

TEST(ProjectMapWalk, StopsJustPastTheLimitPlusOnePerEnclosingLevel) {
  TempDir root;
  touch_many(root.path(), 6005, "f");
  auto walked = walked_files(root.path());
  ASSERT_EQ(walked.size(), 6001u);
  EXPECT_EQ(walked.front(), "f00000.txt");
  EXPECT_EQ(walked.back(), "f06000.txt");

  TempDir nested;
  touch_many(nested / "a/b", 6005, "f");
  write_file(nested / "a/c/skipped.txt", "");
  write_file(nested / "a/z1.txt", "");
  write_file(nested / "a/z2.txt", "");
  write_file(nested / "z1.txt", "");
  write_file(nested / "z2.txt", "");
  walked = walked_files(nested.path());
  ASSERT_EQ(walked.size(), 6003u);
  EXPECT_EQ(walked[6000], "a/b/f06000.txt");
  EXPECT_EQ(walked[6001], "a/z1.txt");
  EXPECT_EQ(walked[6002], "z1.txt");
}

TEST(ProjectMapWalk, SkipsBuildAndHiddenFoldersButNotHiddenFiles) {
  TempDir root;
  for (const char* folder : {".git", "node_modules", "build", ".dart_tool", ".gradle", "Pods", "DerivedData", ".idea",
                             "target", "dist", ".next", "__pycache__", ".zorv", ".hidden"})
    write_file(root / folder / "x.dart", "void f() {}\n");
  write_file(root / "Build/a.dart", "");
  write_file(root / ".env", "");
  write_file(root / "lib/build", "");  // a file called build is walked
  write_file(root / "lib/b.dart", "");
  EXPECT_EQ(walked_files(root.path()), (std::vector<std::string>{".env", "Build/a.dart", "lib/b.dart", "lib/build"}));
}

TEST(ProjectMapWalk, LinkCyclesEndAndLinksOutOfTheRootAreNotFollowed) {
  TempDir outside;
  write_file(outside / "secret.dart", "class Secret {}\n");
  TempDir root;
  write_file(root / "lib/a.dart", "class A {}\n");
  fs::create_directory_symlink("..", root / "lib/loop");
  fs::create_directory_symlink(root.path(), root / "self");
  fs::create_directory_symlink(outside.path(), root / "home");
  fs::create_symlink(root / "missing", root / "broken.dart");
  ASSERT_EQ(::mkfifo((root / "lib/pipe.dart").c_str(), 0600), 0);  // opening it to read would wait for a writer
  const auto walked = walked_files(root.path());
  EXPECT_EQ(walked, (std::vector<std::string>{"broken.dart", "lib/a.dart", "lib/pipe.dart"}));

  auto m = build_project_map(root.path().string());
  ASSERT_TRUE(m) << m.error().text;
  ASSERT_EQ(m->nodes.size(), 1u);  // the broken link and the FIFO are walked but not read
  EXPECT_EQ(m->nodes[0].id, "lib/a.dart");
}

TEST(ProjectMapBuild, EmptyFolderGivesAndStoresAnEmptyMap) {
  TempDir root;
  write_file(root / "README.md", "# hi\n");
  auto m = build_project_map((root / "").string());
  ASSERT_TRUE(m) << m.error().text;
  EXPECT_EQ(m->root_name, root.path().filename().string());
  EXPECT_EQ(m->total_files, 0u);
  EXPECT_EQ(m->total_loc, 0u);
  EXPECT_TRUE(m->languages.empty() && m->layers.empty() && m->nodes.empty() && m->edges.empty());
  auto stored = load_project_map(root.path().string());
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ(**stored, *m);
}

TEST(ProjectMapBuild, NotADirectory) {
  TempDir root;
  write_file(root / "file.txt", "");
  const std::string with_nul = root.path().string() + std::string("\0/x", 3);
  for (const std::string& p : {(root / "file.txt").string(), (root / "missing").string(), std::string(), with_nul}) {
    auto m = build_project_map(p);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error(), AppError::message("Not a directory: " + p));
  }
  EXPECT_FALSE(std::filesystem::exists(root / ".zorv"));
}

TEST(ProjectMapBuild, NodesCountsAndImportResolution) {
  TempDir root;
  write_file(root / "lib/main.dart",
             "import 'package:app/models/user.dart';\n"
             "import 'package:app/models/user.dart';\n"
             "import 'main.dart';\n"
             "void main() {}\r\n");
  write_file(root / "lib/models/user.dart", "class User {}\n");
  write_file(root / "assets/user.png", "\x89PNG");
  write_file(root / "lib/BIG.DART", "class Big {}");
  write_file(root / "lib/broken.dart", "class Broken {}\n\xff\xfe\n");
  write_file(root / "lib/uses_broken.dart", "import 'broken.dart';\n");
  write_file(root / "web/index.ts", "import { x } from './types';\nexport function go() {}\n");
  write_file(root / "web/types.ts", "export class T {}\n");
  write_file(root / "notes.txt", "");

  auto m = build_project_map(root.path().string());
  ASSERT_TRUE(m) << m.error().text;
  std::vector<std::string> ids;
  for (const auto& n : m->nodes) ids.push_back(n.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"lib/BIG.DART", "lib/main.dart", "lib/models/user.dart",
                                           "lib/uses_broken.dart", "web/index.ts", "web/types.ts"}));
  EXPECT_EQ(m->total_files, 6u);
  EXPECT_EQ((m->languages), (std::map<std::string, std::uint64_t>{{"dart", 4}, {"ts", 2}}));
  EXPECT_EQ(m->total_loc, 1u + 4u + 1u + 1u + 2u + 1u);

  const MapNode* main = find_node(*m, "lib/main.dart");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->name, "main.dart");
  EXPECT_EQ(main->layer, "other");
  EXPECT_EQ(main->loc, 4u);
  // Every file with the stem, whatever its kind, once; never the file itself.
  EXPECT_EQ(main->imports, (std::vector<std::string>{"assets/user.png", "lib/models/user.dart"}));
  EXPECT_EQ(find_node(*m, "lib/uses_broken.dart")->imports, std::vector<std::string>{"lib/broken.dart"});
  EXPECT_EQ(find_node(*m, "lib/BIG.DART")->lang, "dart");
  EXPECT_EQ(find_node(*m, "lib/models/user.dart")->layer, "model");

  std::vector<MapEdge> expected_edges;
  for (const auto& n : m->nodes)
    for (const auto& to : n.imports) expected_edges.push_back({n.id, to});
  EXPECT_EQ(m->edges, expected_edges);
  EXPECT_EQ(m->edges.size(), 4u);
}

// Files saved by some Windows editors begin with a byte-order mark, before their first line.
TEST(ProjectMapBuild, AByteOrderMarkHidesNeitherTheFirstImportNorTheFirstSymbol) {
  TempDir root;
  write_file(root / "lib/a.dart", "\xEF\xBB\xBFimport 'b.dart';\r\nclass A {}\r\n");
  write_file(root / "lib/b.dart", "\xEF\xBB\xBF" "class B {}\n");
  write_file(root / "app/Main.kt", "\xEF\xBB\xBF" "fun main() {}\n");
  auto m = build_project_map(root.path().string());
  ASSERT_TRUE(m) << m.error().text;
  const MapNode* a = find_node(*m, "lib/a.dart");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->imports, std::vector<std::string>{"lib/b.dart"});
  EXPECT_EQ(a->loc, 2u);
  for (const auto& [id, symbol] : {std::pair{"lib/b.dart", "B"}, std::pair{"app/Main.kt", "main"}}) {
    const MapNode* n = find_node(*m, id);
    ASSERT_TRUE(n) << id;
    ASSERT_EQ(n->symbols.size(), 1u) << id;
    EXPECT_EQ(n->symbols[0].name, symbol);
  }
}

TEST(ProjectMapBuild, NamesThatAreNotUtf8AreReplacedButStillRead) {
  TempDir root;
  write_file(root / "lib\xff" / "caf\xe9.dart", "import 'caf\xef\xbf\xbd.dart';\nvoid main() {}\n");
  write_file(root / "lib/caf\xef\xbf\xbd.kt", "fun other() {}\n");
  auto m = build_project_map(root.path().string());
  ASSERT_TRUE(m) << m.error().text;
  ASSERT_EQ(m->nodes.size(), 2u);
  EXPECT_EQ(m->nodes[1].id, "lib\xef\xbf\xbd/caf\xef\xbf\xbd.dart");
  EXPECT_EQ(m->nodes[1].name, "caf\xef\xbf\xbd.dart");
  EXPECT_EQ(m->nodes[1].loc, 2u);
  EXPECT_EQ(m->nodes[1].imports, std::vector<std::string>{"lib/caf\xef\xbf\xbd.kt"});
  // The stored file is valid UTF-8 and reads back whole.
  auto stored = load_project_map(root.path().string());
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ(**stored, *m);
}

TEST(ProjectMapBuild, FilesWhoseNamesDecodeToOneIdAreImportedOnceAndNeverByThemselves) {
  TempDir root;
  // Both names read as "a\uFFFD.dart".
  write_file(root / "a\xfe.dart", "");
  write_file(root / "a\xff.dart", "import 'a\xef\xbf\xbd.dart';\n");
  write_file(root / "b.dart", "import 'a\xef\xbf\xbd.dart';\nimport 'x/a\xef\xbf\xbd.dart';\n");
  auto m = build_project_map(root.path().string());
  ASSERT_TRUE(m) << m.error().text;
  ASSERT_EQ(m->nodes.size(), 3u);
  EXPECT_EQ(m->nodes[1].imports, std::vector<std::string>{}) << "its own id";
  EXPECT_EQ(m->nodes[2].imports, std::vector<std::string>{"a\xef\xbf\xbd.dart"});
  EXPECT_EQ(m->edges.size(), 1u);
}

TEST(ProjectMapBuild, ImportScanStopsAfterTheLineThatReachesThirty) {
  TempDir root;
  for (int i = 0; i < 40; ++i) write_file(root / ("idx" + std::to_string(i)) / "index.ts", "");
  for (int i = 0; i < 5; ++i) write_file(root / ("t" + std::to_string(i)) / "types.ts", "");
  write_file(root / "a/main.ts", "import a from './index';\nimport t from '../types';\n");
  auto m = build_project_map(root.path().string());
  ASSERT_TRUE(m) << m.error().text;
  const MapNode* main = find_node(*m, "a/main.ts");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->imports.size(), 40u);  // one line can pass 30; the scan then ends
}

TEST(ProjectMapBuild, FailsWhenTheMapCannotBeSaved) {
  TempDir root;
  write_file(root / "lib/a.dart", "void main() {}\n");
  write_file(root / ".zorv", "not a folder");
  auto m = build_project_map(root.path().string());
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().kind, AppError::Kind::Message);
  EXPECT_NE(m.error().text.find("Not a directory (os error 20)"), std::string::npos) << m.error().text;
  EXPECT_EQ(testing::read_file(root / ".zorv"), "not a folder");
}

}  // namespace
}  // namespace zorv::projectmap
