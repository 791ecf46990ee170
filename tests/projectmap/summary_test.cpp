// The PROJECT MAP section of the agent's prompt.
#include <gtest/gtest.h>

#include "projectmap/builder.h"
#include "projectmap/summary.h"
#include "support/temp_dir.h"

namespace zorv::projectmap {
namespace {

using testing::TempDir;
using testing::write_file;

// Returns the given number of comment lines, each ending in a newline, so a file's line count is
// set exactly without adding any symbol.
std::string filler(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i) s += "// filler\n";
  return s;
}

// Fixed text around the map block; the section must be heading, block and closing joined with
// nothing between them.
constexpr std::string_view kHeading = "\n\n====\n\nPROJECT MAP (structural, authoritative for navigation)\n\n";
constexpr std::string_view kClosing =
    "\n\nUse this map to locate code. Do NOT list_files/read the whole project to understand structure — it is "
    "already above. Read a file only to edit it or for a detail not shown here.\n";

// Line counts add up as 3+147=150, 2+68=70 and 20, giving 240 LOC. Layers are listed sorted by
// name, and symbols in line order joined by commas. A file without symbols keeps the space after
// its layer tag.
TEST(ProjectMapSummary, GoldenTextOfAThreeFileProject) {
  TempDir tmp;
  const auto root = tmp / "demo";
  write_file(root / "lib/home_screen.dart",
             "class HomeScreen extends StatelessWidget {\n  Widget build(BuildContext context) {\n    setState(() {});\n" +
                 filler(147));
  write_file(root / "lib/main.dart", "void main() {}\nclass App extends StatelessWidget {\n" + filler(68));
  write_file(root / "lib/utils.dart", filler(20));

  // No map is stored yet, so this call builds one from the folder.
  const auto section = project_map_prompt_section(root.string());
  ASSERT_TRUE(section);
  const std::string body =
      "PROJECT MAP — demo · 3 files · 240 LOC · langs: dart:3\n"
      "Layers: other=1  ui=2\n"
      "\n"
      "Key files (path — layer — top symbols):\n"
      "- lib/home_screen.dart [ui] → HomeScreen, build, setState\n"
      "- lib/main.dart [ui] → main, App\n"
      "- lib/utils.dart [other] \n";
  EXPECT_EQ(*section, std::string(kHeading) + body + std::string(kClosing));
  // The first task of a never-built project stores the map it describes.
  auto stored = load_project_map(root.string());
  // Both levels must hold a value: the load itself and the map it found.
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((*stored)->total_loc, 240u);
}

// Builds a bare node with layer other, the given line count, and that many function symbols named
// s0, s1 and so on.
MapNode node(std::string id, std::size_t symbols, std::uint64_t loc) {
  MapNode n;
  n.id = std::move(id);
  n.layer = "other";
  n.loc = loc;
  for (std::size_t i = 0; i < symbols; ++i) n.symbols.push_back({"s" + std::to_string(i), "function"});
  return n;
}

// Each entry line starts with "- " after a newline; the id runs up to the next space, just before
// its layer tag.
std::vector<std::string> listed_ids(const std::string& section) {
  std::vector<std::string> ids;
  std::size_t pos = 0;
  while ((pos = section.find("\n- ", pos)) != std::string::npos) {
    pos += 3;
    ids.push_back(section.substr(pos, section.find(' ', pos) - pos));
  }
  return ids;
}

// Symbols outweigh lines here. nine leads with no lines at all. one10, with one symbol and 10
// lines, sits between the 60-line and 59-line files, after tie60a, which came earlier in the
// input.
TEST(ProjectMapSummary, OrderByImportanceAndTheCuts) {
  ProjectMap m;
  m.root_name = "";
  m.languages = {{"dart", 5}, {"kotlin", 2}};
  m.layers = {{"ui", 3}, {"other", 4}};
  m.nodes = {node("no59", 0, 59), node("tie60a", 0, 60), node("one10", 1, 10), node("no61", 0, 61), node("nine", 9, 0)};
  m.total_files = m.nodes.size();
  auto text = project_map_block(m);
  ASSERT_TRUE(text);
  // The empty root name leaves two spaces between the dash and the dot, and the layers come sorted
  // by name with two spaces between them.
  EXPECT_NE(text->find("PROJECT MAP —  · 5 files · 0 LOC · langs: dart:5, kotlin:2\nLayers: other=4  ui=3\n\n"),
            std::string::npos)
      << *text;
  EXPECT_EQ(listed_ids(*text), (std::vector<std::string>{"nine", "no61", "tie60a", "one10", "no59"}));
  // Nine symbols are cut to the first six.
  EXPECT_NE(text->find("- nine [other] → s0, s1, s2, s3, s4, s5\n"), std::string::npos);
  // With no symbols, the line ends with the space after the tag and has no arrow.
  EXPECT_NE(text->find("- no61 [other] \n"), std::string::npos);

  ProjectMap many;
  // Forty-one equal nodes plus one larger node: only forty are listed, big first and then the rest
  // in input order, so n39 and n40 are cut.
  for (int i = 0; i < 41; ++i) many.nodes.push_back(node("n" + std::to_string(i), 0, 100));
  many.nodes.push_back(node("big", 0, 101));
  const auto ids = listed_ids(*project_map_block(many));
  ASSERT_EQ(ids.size(), 40u);
  EXPECT_EQ(ids.front(), "big");
  EXPECT_EQ(ids[1], "n0");
  EXPECT_EQ(ids.back(), "n38");

  // A map with no nodes gives no block at all.
  EXPECT_EQ(project_map_block(ProjectMap{}), std::nullopt);
}

// A stored map with no nodes is taken as it is. It gives no section, and the new dart file does
// not cause a rebuild, as generated_at stays 5.
TEST(ProjectMapSummary, StoredEmptyMapGivesNoSectionAndNoRebuild) {
  TempDir root;
  ProjectMap empty;
  empty.generated_at = "5";
  ASSERT_TRUE(save_project_map(root.path().string(), empty));
  write_file(root / "lib/a.dart", "void main() {}\n");
  EXPECT_EQ(project_map_prompt_section(root.path().string()), std::nullopt);
  EXPECT_EQ((*load_project_map(root.path().string()))->generated_at, "5");

  // An invalid stored map is rebuilt; a failing build gives no section.
  write_file(root / ".zorv/project-map.json", "{broken");
  auto section = project_map_prompt_section(root.path().string());
  ASSERT_TRUE(section);
  EXPECT_NE(section->find("- lib/a.dart [other] → main\n"), std::string::npos);

  TempDir unwritable;
  write_file(unwritable / "lib/a.dart", "void main() {}\n");
  // A regular file named .zorv keeps the map from being stored, and then no section is given.
  write_file(unwritable / ".zorv", "");
  EXPECT_EQ(project_map_prompt_section(unwritable.path().string()), std::nullopt);
  // A root that does not exist gives no section either.
  EXPECT_EQ(project_map_prompt_section((unwritable / "missing").string()), std::nullopt);
}

// The section reads the stored map without its imports and edges, yet a fault there still makes
// the map invalid and rebuilt.
TEST(ProjectMapSummary, StoredMapIsUsedAsSavedAndAFaultInItsEdgesRebuildsIt) {
  TempDir root;
  write_file(root / "lib/a.dart", "void main() {}\n");
  // The stored map names a file that is absent on disk and a root name that is not the folder's.
  // So an equal block shows the folder was not scanned again.
  ProjectMap stored;
  stored.generated_at = "5";
  stored.root_name = "kept";
  stored.total_files = 1;
  stored.total_loc = 3;
  stored.languages = {{"dart", 1}};
  stored.layers = {{"ui", 1}};
  stored.nodes = {{"lib/gone.dart", "gone.dart", "dart", "ui", 3, {{"Gone", "class"}}, {"lib/a.dart"}}};
  stored.edges = {{"lib/gone.dart", "lib/a.dart"}};
  ASSERT_TRUE(save_project_map(root.path().string(), stored));
  EXPECT_EQ(project_map_prompt_section(root.path().string()), project_map_block(stored));

  std::string text = write_project_map_json(stored);
  // Corrupts the stored edge's target, so the saved map no longer loads as valid.
  text.replace(text.find(R"("to":"lib/a.dart")"), 16, R"("to":5)");
  write_file(root / ".zorv/project-map.json", text);
  auto section = project_map_prompt_section(root.path().string());
  ASSERT_TRUE(section);
  // The rebuilt map comes from the folder, so the absent file is gone and the present one shows as
  // other with its symbol.
  EXPECT_NE(section->find("- lib/a.dart [other] → main\n"), std::string::npos) << *section;
  EXPECT_EQ(section->find("gone"), std::string::npos);
}

}  // namespace
}  // namespace zorv::projectmap
