// Declarations, classification, the call search and whole builds over real folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "platform/clock.h"
#include "screengraph/builder.h"
#include "screengraph/fixture_app.h"
#include "screengraph/preview.h"
#include "screengraph/reference.h"
#include "support/temp_dir.h"

namespace zorv::screengraph {

// gtest finds PrintTo through argument-dependent lookup in ClassDecl's own namespace, so it sits
// outside the anonymous namespace. Failures then show each declaration as class N extends B.
void PrintTo(const ClassDecl& d, std::ostream* os) { *os << "class " << d.name << " extends " << d.base; }

namespace {

namespace fs = std::filesystem;
using zorv::testing::TempDir;
using zorv::testing::write_file;

// A line counts only when, after any leading white space, it starts with class, one space and a
// name. The base is the text after the first extends and a space, up to the next space or the
// line's end. Only a newline ends a line, so a carriage return stays in the base. Lines opening
// with abstract, final or a comment give nothing, and so does class without a name.
TEST(ClassDeclarations, LinesThatBeginWithClassOnceTrimmed) {
  const struct {
    const char* name;
    std::string_view text;
    std::vector<ClassDecl> want;
  } cases[] = {
      {"plain", "class HomeScreen extends StatelessWidget {", {{"HomeScreen", "StatelessWidget"}}},
      {"generic base stays whole", "class _S extends State<HomePage> {}", {{"_S", "State<HomePage>"}}},
      {"first extends, even inside the type parameters", "class A<T extends B> extends C {", {{"A", "B>"}}},
      {"no base", "class Overview {", {{"Overview", ""}}},
      {"extends without a space after it", "class A extends", {{"A", ""}}},
      {"base up to the end of the line", "class A extends B\nC", {{"A", "B"}}},
      {"carriage return stays in the base", "class A extends B\r\nclass C\r\n", {{"A", "B\r"}, {"C", ""}}},
      {"indented by spaces and tabs", "  \tclass BaseScreen extends StatelessWidget {", {{"BaseScreen", "StatelessWidget"}}},
      {"indented by other white space", "\xE3\x80\x80\xC2\xA0" "class Wide {", {{"Wide", ""}}},
      {"abstract is no declaration", "abstract class BaseScreen extends StatelessWidget {", {}},
      {"final is no declaration", "final class A {}", {}},
      {"class alone", "class \nclass  A\nclass", {}},
      {"unicode letters and digits in the name", "class \xC3\x9C" "ber2Screen<T> extends X", {{"\xC3\x9C" "ber2Screen", "X"}}},
      {"only one per line", "class A extends B { class C }", {{"A", "B"}}},
      {"in line order", "class A {}\n// class B\n  class C {}\n", {{"A", ""}, {"C", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(class_declarations(c.text), c.want);
  }
}

// Case is ignored, and a trailing carriage return in the base does no harm. A name ending in
// Screen, Page or View is a screen, and one ending in Sheet is a bottom sheet. A Dialog name or a
// dialog base makes a dialog, and a dialog base beats a Sheet name. A State<...> or ChangeNotifier
// base, or any other ending, gives nothing.
TEST(ClassifyClass, NameEndingAndBaseDecide) {
  const struct {
    std::string_view name, base;
    std::optional<std::string_view> want;
  } cases[] = {
      {"HomeScreen", "StatelessWidget", "screen"},
      {"_HomeScreenState", "State<HomeScreen>", std::nullopt},
      {"ConfirmDialog", "StatelessWidget", "dialog"},
      {"Picker", "AlertDialog", "dialog"},
      {"FilterSheet", "StatefulWidget", "bottom_sheet"},
      {"FilterSheet", "Object", "bottom_sheet"},
      {"SettingsPage", "ChangeNotifier", std::nullopt},
      {"Overview", "", "screen"},
      {"HomeViewModel", "StatelessWidget", std::nullopt},
      {"LoginPage", "ConsumerStatefulWidget", "screen"},
      {"LoginPage", "HookConsumerWidget\r", "screen"},
      {"SETTINGSVIEW", "STATELESSWIDGET", "screen"},
      {"SheetDialog", "State<X>", std::nullopt},
      {"BottomSheet", "SomeDialogBase", "dialog"},
      {"HelpPage", "widget", "screen"},
      {"Helper", "StatelessWidget", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " extends " + std::string(c.base));
    EXPECT_EQ(classify_class(c.name, c.base), c.want);
  }
}

// A name counts only when an opening parenthesis follows at once and the byte before it is not an
// ASCII letter, digit or underscore. A non-ASCII byte or a dot before it does not block. So a name
// that itself starts with a non-ASCII byte is found after a dot but not after x.
TEST(CallFinder, ConstructorCallsNotPrecededByAWordByte) {
  // Names are given by index; called returns the indices found, each once and in index order.
  const std::vector<std::string> names = {"DetailsScreen", "ProfilePage", "\xC3\x89" "cran", "A"};
  const CallFinder finder(names);
  const struct {
    const char* name;
    std::string_view text;
    std::vector<std::size_t> want;
  } cases[] = {
      {"a call", "MaterialPageRoute(builder: (_) => DetailsScreen()))", {0}},
      {"prefixed by a letter", "MyDetailsScreen()", {}},
      {"prefixed by _", "_DetailsScreen()", {}},
      {"prefixed by a digit", "2DetailsScreen()", {}},
      {"a tear-off", "DetailsScreen.new", {}},
      {"at the start of the text", "ProfilePage(", {1}},
      {"after a letter that is not ASCII", "\xC3\xA9ProfilePage(", {1}},
      {"a name that starts with one", "x\xC3\x89" "cran(", {}},
      {"a name that starts with one, after a dot", ".\xC3\x89" "cran(", {2}},
      {"one letter", "f(A(), B())", {3}},
      {"in comments too, each once", "// ProfilePage() A( ProfilePage(", {1, 3}},
      {"white space before the paren", "DetailsScreen ()", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(finder.called(c.text), c.want);
  }
}

// Five thousand texts of 30 random pieces are checked against reference::calls. The fixed seed 99
// gives every run the same texts. Pieces such as Home, Screen and HomeScreen overlap the names, so
// prefixes and runs of names get tested.
TEST(CallFinder, AgreesWithTheStraightSearchOnGeneratedTexts) {
  const std::vector<std::string> names = {"Home", "HomeScreen", "Screen", "\xC3\xA9t\xC3\xA9", "a_b", "X1", "Page"};
  const std::vector<std::string> pieces = {"Home", "Screen", "HomeScreen", "\xC3\xA9", "t", "_", "a", "b", "1",
                                           "X", "(", ")", ".", " ", "Page", "\xE2\x94\x80", "new", "\n"};
  const CallFinder finder(names);
  std::mt19937 rng(99);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (int i = 0; i < 5000; ++i) {
    std::string text;
    for (int n = 0; n < 30; ++n) text += pieces[pick(rng)];
    SCOPED_TRACE(text);
    std::vector<std::string> found;
    // called gives indices, so they are mapped back to names and sorted before being compared with
    // the reference's names.
    for (std::size_t k : finder.called(text)) found.push_back(names[k]);
    std::sort(found.begin(), found.end());
    ASSERT_EQ(found, reference::calls(text, names, ""));
  }
}

std::vector<std::string> paths_of(const std::vector<DartSource>& sources) {
  std::vector<std::string> out;
  for (const DartSource& s : sources) out.push_back(s.path);
  return out;
}

// In the expected list this path falls between lib/Test and lib/main.dart, as the list is in byte
// order: . before T before d before m.
const std::string kDeep = "lib/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12/deep_screen.dart";

// The walk leaves out links to folders, hidden folders, an upper-case .DART ending, a file not in
// UTF-8, a pipe and a dangling link. The deep file is kept, and widgets is listed only once.
TEST(CollectDartFiles, WalkOrderSkipsDepthAndLinks) {
  TempDir root;
  write_fixture_app(root.path());
  TempDir outside;
  write_file(outside / "outside_screen.dart", "class OutsideScreen {}\n");
  fs::create_directory_symlink(outside.path(), root / "lib/elsewhere");
  fs::create_directory_symlink(root / "lib/widgets", root / "lib/widgets_again");
  write_file(root / "lib/.hidden/h.dart", "");
  write_file(root / "lib/.dot.dart", "class DotPage {}\n");  // hidden files are read
  write_file(root / "lib/latin1.dart", "class Caf\xE9Page {}\n");  // not UTF-8
  write_file(root / "lib/Main.DART", "");
  ASSERT_EQ(::mkfifo((root / "lib/pipe.dart").c_str(), 0600), 0);  // never opened for reading
  fs::create_symlink(root / "missing.dart", root / "lib/broken.dart");

  std::vector<DartSource> sources;
  collect_dart_files(root.path(), sources);
  EXPECT_EQ(paths_of(sources), (std::vector<std::string>{
                                   "lib/.dot.dart", "lib/Test/picker_dialog.dart", kDeep, "lib/main.dart",
                                   "lib/screens/details_screen.dart", "lib/screens/home_screen.dart",
                                   "lib/screens/profile_page.dart", "lib/screens/settings_view.dart",
                                   "lib/widgets/confirm_dialog.dart", "lib/widgets/filter_sheet.dart",
                                   "lib/z_legacy/home_screen.dart"}));
  // Each source carries its path relative to the root and the file's whole text.
  EXPECT_EQ(sources[1].text, "class Picker extends AlertDialog {\n  Picker();\n}\n");
}

// Builds an expected node whose id and name are both the class name, with no preview.
ScreenNode node(std::string name, std::string file, std::string type, std::vector<std::string> to) {
  return {name, name, std::move(file), std::move(type), std::move(to), std::nullopt};
}

TEST(BuildScreenGraph, FixtureApp) {
  TempDir root;
  write_fixture_app(root.path());
  // Pinning the clock makes generated_at a fixed UTC stamp. The pin is lifted before the ASSERT,
  // so a failed build cannot leave it set for later tests.
  platform::pin_clock_for_tests(platform::SysTime(std::chrono::seconds(1718094600)));
  auto g = build_screen_graph(root.path().string());
  platform::pin_clock_for_tests(std::nullopt);
  ASSERT_TRUE(g) << g.error().text;

  EXPECT_EQ(g->generated_at, "2024-06-11T08:30:00+00:00");
  EXPECT_EQ(g->root_name, root.path().filename().string());
  // Five screens, two dialogs and two sheets match the kinds of the nodes listed below.
  EXPECT_EQ(g->total_screens, 5u);
  EXPECT_EQ(g->total_dialogs, 2u);
  EXPECT_EQ(g->total_sheets, 2u);
  // Previews are checked on their own below, so each node must carry one and is then compared
  // without it.
  std::vector<ScreenNode> bare = g->nodes;
  for (ScreenNode& n : bare) {
    ASSERT_TRUE(n.preview.has_value()) << n.name;
    n.preview.reset();
  }
  // Nodes follow the walk order of their files.
  EXPECT_EQ(bare, (std::vector<ScreenNode>{
                      node("Picker", "lib/Test/picker_dialog.dart", "dialog", {}),
                      node("DeepScreen", kDeep, "screen", {}),
                      node("DetailsScreen", "lib/screens/details_screen.dart", "screen", {"ProfilePage"}),
                      node("HomeScreen", "lib/screens/home_screen.dart", "screen",
                           {"ConfirmDialog", "DetailsScreen", "FilterSheet"}),
                      node("ProfilePage", "lib/screens/profile_page.dart", "screen", {"SettingsView"}),
                      node("SettingsView", "lib/screens/settings_view.dart", "screen", {"DetailsScreen", "ProfilePage"}),
                      node("ConfirmDialog", "lib/widgets/confirm_dialog.dart", "dialog", {}),
                      node("FilterSheet", "lib/widgets/filter_sheet.dart", "bottom_sheet", {"SortSheet"}),
                      node("SortSheet", "lib/widgets/filter_sheet.dart", "bottom_sheet", {"FilterSheet"}),
                  }));
  // The edges must be every navigates_to entry, node by node, in the same order.
  std::vector<ScreenEdge> edges;
  for (const ScreenNode& n : g->nodes)
    for (const std::string& to : n.navigates_to) edges.push_back({n.id, to});
  EXPECT_EQ(g->edges, edges);

  // nodes[3] is HomeScreen in the order above.
  const ScreenPreview& home = *g->nodes[3].preview;
  EXPECT_TRUE(home.has_appbar);
  EXPECT_EQ(home.appbar_title, "Home");
  EXPECT_TRUE(home.has_fab);
  EXPECT_EQ(home.body_type, "Column");
  ASSERT_EQ(home.widget_tree.size(), 1u);
  EXPECT_EQ(home.widget_tree[0].widget, "Scaffold");
  // nodes[5] is SettingsView.
  EXPECT_EQ(g->nodes[5].preview->bg_color, "#2196F3");
  EXPECT_EQ(g->nodes[7].preview, g->nodes[8].preview);  // one file, one preview
  // The stored preview is exactly what compute_screen_preview gives for the file text.
  EXPECT_EQ(g->nodes[3].preview, compute_screen_preview(zorv::testing::read_file(root / "lib/screens/home_screen.dart")));

  // The saved file must match the writer's output byte for byte, and reading it back gives an
  // equal graph.
  EXPECT_EQ(zorv::testing::read_file(root / ".zorv/screen-graph.json"), write_screen_graph_json(*g));
  auto loaded = load_screen_graph(root.path().string());
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(**loaded, *g);
}

// An empty folder still builds an empty graph and writes its file.
TEST(BuildScreenGraph, EmptyProjectAndFailures) {
  TempDir root;
  auto empty = build_screen_graph(root.path().string());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->nodes.empty());
  EXPECT_TRUE(empty->edges.empty());
  EXPECT_TRUE(fs::is_regular_file(root / ".zorv/screen-graph.json"));

  write_file(root / "file.txt", "x");
  // The length 3 keeps the embedded NUL, where a C string would stop. Such a path is also reported
  // as not a directory.
  for (const std::string& path : {(root / "file.txt").string(), (root / "missing").string(), std::string("a\0b", 3)}) {
    SCOPED_TRACE(path);
    auto r = build_screen_graph(path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), AppError::message("Not a directory: " + path));
  }
}

// When .zorv cannot hold the graph, the build still returns it. The check on outside shows nothing
// was written through a link.
TEST(BuildScreenGraph, AGraphThatCannotBeKeptIsStillAnswered) {
  TempDir outside;
  const struct {
    const char* name;
    std::function<void(const fs::path&)> plant;
  } cases[] = {
      {"a regular file named .zorv", [](const fs::path& p) { write_file(p / ".zorv", "not a folder"); }},
      {"a linked .zorv", [&](const fs::path& p) { fs::create_directory_symlink(outside.path(), p / ".zorv"); }},
      {"a linked graph file",
       [&](const fs::path& p) {
         // A real .zorv folder, so only the graph file itself is a link, pointing at a file that
         // does not exist.
         fs::create_directories(p / ".zorv");
         fs::create_symlink(outside / "screen-graph.json", p / ".zorv/screen-graph.json");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    write_file(root / "lib/home_screen.dart", "class HomeScreen {}\n");
    c.plant(root.path());
    auto g = build_screen_graph(root.path().string());
    ASSERT_TRUE(g);
    ASSERT_EQ(g->nodes.size(), 1u);
    EXPECT_FALSE(fs::exists(outside / "screen-graph.json"));
  }
}

}  // namespace
}  // namespace zorv::screengraph
