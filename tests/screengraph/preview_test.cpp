// The preview's text tests and the widget tree, on the rules' own samples and, against the
// straightforward reference, on generated sources.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "base/utf8.h"
#include "screengraph/preview.h"
#include "screengraph/reference.h"

namespace zorv::screengraph {
namespace {

using Text = std::optional<std::string_view>;

// extract_quoted_after finds the first occurrence of the marker and returns the raw text from its
// end up to the next single quote anywhere later. It falls back to the next double quote only when
// no single quote follows. In the third case the marker ends just before Home, and the first later
// single quote is the one in Text('Hi'), so the result runs from Home to just before that quote.
TEST(ExtractQuotedAfter, SingleQuoteAnywhereAfterWinsThenDoubleQuote) {
  const struct {
    const char* name;
    std::string_view text, marker;
    Text want;
  } cases[] = {
      {"single quoted", "Text('Hello')", "Text('", "Hello"},
      {"double quoted, no single quote after", R"(title: Text("Home")))", "title: Text(\"", "Home"},
      {"a later single quote beats an earlier double quote", R"(title: Text("Home")), body: Text('Hi'))",
       "title: Text(\"", R"(Home")), body: Text()"},
      {"quote right after the marker is the empty text", "hintText: ''", "hintText: '", ""},
      {"only the first occurrence", "m x m 'y'", "m", " x m "},
      {"marker missing", "Text('a')", "Icon(", std::nullopt},
      {"no quote after the marker", "'a' Icon(Icons.home)", "Icon(", std::nullopt},
      {"raw text up to the next quote", "ElevatedButton(onPressed: () {}, child: const Text('Save'))",
       "ElevatedButton(", "onPressed: () {}, child: const Text("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing marker or a missing quote gives nullopt, while a quote right after the marker
    // gives an empty string; with "m x m 'y'" the first m is used, so the text is " x m ".
    EXPECT_EQ(extract_quoted_after(c.text, c.marker), c.want);
  }
}

// find_widget_call returns the offset of the first name directly followed by "(" and does not
// check the character before it. In "Table(TableRow(Row(" it finds the Row inside TableRow at 11,
// ahead of the standalone call at 15, and in "Row Row(" the bare first Row is skipped, giving 4.
TEST(SmallTextHelpers, WidgetCallIconNameAndCut) {
  EXPECT_EQ(find_widget_call("Table(TableRow(Row(", "Row"), 11u);  // inside TableRow, no test before it
  EXPECT_EQ(find_widget_call("Row Row(", "Row"), 4u);
  EXPECT_EQ(find_widget_call("Rows(", "Row"), std::nullopt);
  EXPECT_EQ(find_widget_call("Row", "Row"), std::nullopt);

  // icon_name_text prefers a given name; otherwise it takes the text after "Icons." up to the next
  // quote, so the second call gives "home)" plus its trailing space, and with no later quote it
  // gives nothing.
  EXPECT_EQ(icon_name_text("add", "Icons.home'"), "add");
  EXPECT_EQ(icon_name_text(std::nullopt, "x Icons.home) 'q'"), "home) ");
  EXPECT_EQ(icon_name_text(std::nullopt, "Icons.home)"), std::nullopt);

  // cut_at_comma_or_paren keeps what comes before the first comma or closing bracket, trims
  // nothing, and leaves an empty input empty.
  EXPECT_EQ(cut_at_comma_or_paren("add, size: 20), Text("), "add");
  EXPECT_EQ(cut_at_comma_or_paren("home), x"), "home");
  EXPECT_EQ(cut_at_comma_or_paren(" 16 "), " 16 ");  // nothing trimmed
  EXPECT_EQ(cut_at_comma_or_paren(std::nullopt), std::nullopt);
}

// Each snippet goes to compute_screen_preview, and the four flags, the app-bar title and the body
// type are checked. The title is read only when an app bar is present, and a double-quoted title
// is still cut at a later single quote, following the extract_quoted_after rule.
TEST(ScreenPreview, FlagsTitleAndBodyType) {
  const struct {
    const char* name;
    std::string_view text;
    bool appbar, fab, bottom_nav, drawer;
    std::optional<std::string> title, body;
  } cases[] = {
      {"app bar with title", "appBar: AppBar(title: Text('Home'))", true, false, false, false, "Home", std::nullopt},
      {"title without an app bar", "title: Text('Home')", false, false, false, false, std::nullopt, std::nullopt},
      {"double-quoted title, later single quote", "AppBar(title: Text(\"Home\")),\nbody: Text('Hello')", true, false,
       false, false, "Home\")),\nbody: Text(", std::nullopt},
      {"double-quoted title alone", "AppBar(title: Text(\"Home\"))", true, false, false, false, "Home", std::nullopt},
      {"title as a plain text", "AppBar(title: 'Inbox')", true, false, false, false, "Inbox", std::nullopt},
      {"fab by its short name", "MyFab(", false, true, false, false, std::nullopt, std::nullopt},
      {"navigation bar", "NavigationBar(", false, false, true, false, std::nullopt, std::nullopt},
      {"own bottom nav bar", "BottomNavBar(", false, false, true, false, std::nullopt, std::nullopt},
      {"end drawer", "endDrawer: x", false, false, false, true, std::nullopt, std::nullopt},
      {"list view before column", "Column(ListView(", false, false, false, false, std::nullopt, "ListView"},
      {"row inside TableRow", "TableRow(", false, false, false, false, std::nullopt, "Row"},
      {"container last", "Container(Padding(", false, false, false, false, std::nullopt, "Padding"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Body type follows a fixed preference, not text order. ListView beats an earlier Column,
    // Padding beats an earlier Container, and TableRow counts as Row because it contains "Row(",
    // just as MyFab( counts as a fab.
    const ScreenPreview p = compute_screen_preview(c.text);
    EXPECT_EQ(p.has_appbar, c.appbar);
    EXPECT_EQ(p.has_fab, c.fab);
    EXPECT_EQ(p.has_bottom_nav, c.bottom_nav);
    EXPECT_EQ(p.has_drawer, c.drawer);
    EXPECT_EQ(p.appbar_title, c.title);
    EXPECT_EQ(p.body_type, c.body);
  }
}

// Elements come out in a fixed kind order, button first and icon last, whatever their order in the
// text, and labels are raw text up to a quote. The icon's label runs from after Icons.star to the
// quote in Text('Row'), and both the text and list entries take Row from the ListTile title, the
// first Text(' in the snippet.
TEST(ScreenPreview, ElementsInKindOrderWithTheirLabels) {
  const ScreenPreview all = compute_screen_preview(
      "Icon(Icons.star) TabBar( Card( ListTile(title: Text('Row')) Image.network(u) "
      "TextField(decoration: InputDecoration(hintText: 'Email')) "
      "ElevatedButton(onPressed: () {}, child: const Text('Save'))");
  EXPECT_EQ(all.elements, (std::vector<UiElement>{{"button", "onPressed: () {}, child: const Text("},
                                                 {"input", "Email"},
                                                 {"image", std::nullopt},
                                                 {"text", "Row"},
                                                 {"list", "Row"},
                                                 {"card", std::nullopt},
                                                 {"tab", std::nullopt},
                                                 {"icon", "star) TabBar( Card( ListTile(title: Text("}}));

  const struct {
    const char* name;
    std::string_view text;
    std::vector<UiElement> want;
  } cases[] = {
      {"image asset has no label", "Image.asset('a.png')", {{"image", std::nullopt}}},
      {"input by its label text", "TextFormField(labelText: 'Name')", {{"input", "Name"}}},
      {"text in double quotes", "Text(\"Hi\")", {{"text", "Hi"}}},
      {"icon without a later quote", "Icon(Icons.home)", {{"icon", std::nullopt}}},
      {"filled button label", "FilledButton('x')", {{"button", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A quote straight after FilledButton( gives an empty label rather than none, while
    // Icon(Icons.home) with no later quote has no label.
    EXPECT_EQ(compute_screen_preview(c.text).elements, c.want);
  }
}

// The value after backgroundColor: Colors. is matched by prefix, so blueGrey takes blue's hex and
// greenAccent takes green's. With two backgrounds, the later black one is reported, and an
// unlisted colour or a plain color: gives none.
TEST(ScreenPreview, BackgroundColourIsTheFirstPrefixThatMatches) {
  const struct {
    std::string_view text;
    std::optional<std::string> want;
  } cases[] = {
      {"backgroundColor: Colors.white", "#ffffff"},
      {"backgroundColor: Colors.red", "#F44336"},
      {"backgroundColor: Colors.blueGrey", "#2196F3"},
      {"backgroundColor: Colors.green backgroundColor: Colors.black", "#000000"},
      {"backgroundColor: Colors.greenAccent", "#4CAF50"},
      {"backgroundColor: Colors.amber", std::nullopt},
      {"color: Colors.red", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(compute_screen_preview(c.text).bg_color, c.want);
  }
}

// The only node of `tree` named `widget`, searched depth first.
const WidgetNode* first_named(const std::vector<WidgetNode>& tree, std::string_view widget) {
  for (const WidgetNode& n : tree) {
    if (n.widget == widget) return &n;
    if (const WidgetNode* inner = first_named(n.children, widget)) return inner;
  }
  return nullptr;
}

// Each level adds its own size, then every child's subtree.
std::size_t count_nodes(const std::vector<WidgetNode>& tree) {
  std::size_t n = tree.size();
  for (const WidgetNode& w : tree) n += count_nodes(w.children);
  return n;
}

// build_widget_node is run on one widget's text to check its label, icon and props, and that it
// gets no children. An icon is found only when a quote follows somewhere, and in the "later
// Icons." case the raw "star) " is cut at the bracket to star.
TEST(WidgetNode, LabelsIconsAndProps) {
  const struct {
    const char* name;
    std::string_view widget, text;
    std::optional<std::string> label, icon;
    std::vector<std::pair<std::string, std::string>> props;
  } cases[] = {
      {"icon with a later quote", "Icon", "Icon(Icons.home), Text('x')", std::nullopt, "home", {}},
      {"icon with size", "Icon", "Icon(Icons.add, size: 20), Text('x')", std::nullopt, "add", {}},
      {"icon without a later quote", "Icon", "Icon(Icons.add)", std::nullopt, std::nullopt, {}},
      {"icon from a later Icons.", "Icon", "Icon(icon) Icons.star) 'x'", std::nullopt, "star", {}},
      {"fab icon", "FloatingActionButton", "FloatingActionButton(onPressed: f, child: Icon(Icons.add)), Text('a')",
       std::nullopt, "add", {}},
      {"sized box height", "SizedBox", "SizedBox(height: 16), Text('a')", std::nullopt, std::nullopt, {{"height", "16"}}},
      {"sized box without a later quote", "SizedBox", "SizedBox(height: 16),", std::nullopt, std::nullopt, {}},
      {"divider", "Divider", "Divider()", "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500", std::nullopt, {}},
      {"progress", "CircularProgressIndicator", "CircularProgressIndicator()", "Loading\u2026", std::nullopt, {}},
      {"colours are not cut", "Container", "Container(color: Colors.red, child: Text('x'))", std::nullopt,
       std::nullopt, {{"color", "Colors.red, child: Text("}}},
      {"both colours", "Card", "Card(backgroundColor: Colors.blue, color: Colors.red, 'x'", std::nullopt, std::nullopt,
       {{"color", "Colors.red, "}, {"backgroundColor", "Colors.blue, color: Colors.red, "}}},
      {"button label from its child", "TextButton", "TextButton(onPressed: go, child: Text(\"Go\"))", "Go",
       std::nullopt, {}},
      {"button label from onPressed", "TextButton", "TextButton(onPressed: 'go')", " ", std::nullopt, {}},
      {"text field hint in double quotes", "TextField", "TextField(hintText: \"Search\")", "Search", std::nullopt, {}},
      {"list tile title", "ListTile", "ListTile(title: Text('One'))", "One", std::nullopt, {}},
      {"a label taken from a later widget", "Text", "Text(name), Text('later')", "later", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Colour props keep their raw text up to the quote, commas included, while the SizedBox height
    // is cut to 16. With both colours, color comes before backgroundColor, and the background's
    // text runs over the color member; Text(name) takes its label from the later Text('later').
    const WidgetNode n = build_widget_node(c.widget, c.text, 3);
    EXPECT_EQ(n.widget, c.widget);
    EXPECT_EQ(n.label, c.label);
    EXPECT_EQ(n.icon, c.icon);
    EXPECT_EQ(n.props, c.props);
    EXPECT_TRUE(n.children.empty());
  }
}

// Builds a Scaffold over a Column of eleven Texts, nine numbered and two equal 'a' ones, after the
// build marker.
TEST(WidgetTree, ScaffoldFindsItselfAndLimitsAndDuplicates) {
  std::string nine = "Widget build(BuildContext context) {\n  return Scaffold(body: Column(children: [";
  for (int i = 1; i <= 9; ++i) nine += "Text('" + std::to_string(i) + "'), ";
  nine += "Text('a'), Text('a')]));\n}\n";
  const auto tree = build_widget_tree(nine);
  ASSERT_EQ(tree.size(), 1u);
  const WidgetNode& root = tree[0];
  EXPECT_EQ(root.widget, "Scaffold");
  ASSERT_GE(root.children.size(), 2u);
  // The root's own call is found again as its first child, which does not look for Scaffold.
  EXPECT_EQ(root.children[0].widget, "Scaffold");
  for (const WidgetNode& c : root.children[0].children) EXPECT_NE(c.widget, "Scaffold");
  EXPECT_EQ(root.children[1].widget, "Column");
  std::vector<std::string> texts;
  for (const WidgetNode& c : root.children)
    if (c.widget == "Text") texts.push_back(c.label.value_or("-"));
  // Of the Texts, only 1 to 8 are among the root's children, so Text('9') and both 'a' texts are
  // left out.
  EXPECT_EQ(texts, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));

  // Two equal calls give one child; calls before the window's marker are outside it.
  const auto twice = build_widget_tree("Row( Widget build() { Column(children: [Text('a'), Text('a')]) }");
  // Row( lies before the build marker, so Column is the root, and the two equal Text('a') calls
  // give one Text child.
  ASSERT_EQ(twice.size(), 1u);
  EXPECT_EQ(twice[0].widget, "Column");
  ASSERT_EQ(twice[0].children.size(), 2u);
  EXPECT_EQ(twice[0].children[0].widget, "Column");
  EXPECT_EQ(twice[0].children[1].widget, "Text");
  EXPECT_EQ(twice[0].children[1].label, "a");
}

// Picks the root when the window has no Scaffold call, and a Scaffold before the marker does not
// count. The fallback list's order decides between widgets, so Stack and Row win over an earlier
// Center. A text with no marker is searched whole, and a bare Scaffold without a bracket or a lone
// Text gives no tree.
TEST(WidgetTree, RootFromTheFallbackListOrNone) {
  const struct {
    const char* name;
    std::string_view text;
    std::optional<std::string> root;
  } cases[] = {
      {"scaffold only before the build marker", "Scaffold(\nWidget build(c) { return Center(child: Stack()); }", "Stack"},
      {"fallback order, not text order", "build(c) => Center(child: Row(children: []));", "Row"},
      {"no marker: the whole text", "Container(child: ListView())", "Container"},
      {"nothing known", "Widget build(c) => Scaffold;\nText('x')", std::nullopt},
      {"scaffold before the marker only", "Scaffold(a) Widget build(c) => Text('x');", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tree = build_widget_tree(c.text);
    if (!c.root) {
      EXPECT_TRUE(tree.empty());
      continue;
    }
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0].widget, *c.root);
  }
}

TEST(WidgetTree, WindowEndsBeforeASplitCharacter) {
  // "é" takes the window's bytes 2999 and 3000: the window ends before it.
  std::string text = "Widget build(c) => Column(children: [Text(\"";
  // Pads with x so the character's first byte lands at offset 2999 of the text.
  text += std::string(2999 - text.size(), 'x');
  text += "\xC3\xA9\" )])";
  ASSERT_EQ(text.substr(2999, 2), "\xC3\xA9");
  EXPECT_EQ(widget_tree_window(text).size(), 2999u);

  text.insert(0, "// ");
  // The window is counted from the build marker, not from the start of the text.
  EXPECT_EQ(widget_tree_window(text).size(), 2999u);  // the same window, three bytes later
  // With no marker the window is the whole text, here all nine bytes.
  EXPECT_EQ(widget_tree_window("no marker").size(), 9u);
}

// Forty rows of six widget calls each overflow the node budget. The tree stops at exactly
// kMaxTreeNodes and equals the reference built with the same budget, so the kept nodes are the
// first in the reference's order.
TEST(WidgetTree, ADenseWindowKeepsTheFirstNodesUpToTheBudget) {
  std::string text = "Widget build(BuildContext context) {\n  return Scaffold(\n    body: Column(children: [\n";
  for (int i = 0; i < 40; ++i)
    text += "      Row(children: [Icon(Icons.i" + std::to_string(i) + "), Text('t" + std::to_string(i) +
            "'), Card(child: Padding(padding: p, child: Text('c" + std::to_string(i) + "')))]),\n";
  text += "    ]),\n  );\n}\n";
  const auto tree = build_widget_tree(text);
  EXPECT_EQ(count_nodes(tree), kMaxTreeNodes);
  EXPECT_EQ(tree, reference::tree(text, kMaxTreeNodes));
  // Unbounded, the same window gives far more.
  EXPECT_GT(count_nodes(reference::tree(text, 4 * kMaxTreeNodes)), kMaxTreeNodes + 300);
}

// Sources made of pieces that exercise every phrase, quote and call the preview reads.
std::string generated_source(std::mt19937& rng) {
  static const std::vector<std::string> pieces = {
      "Scaffold(", "appBar: AppBar(title: Text('T'))", "AppBar(title: Text(\"D\"))", "title: 'P'", "body: ",
      "Column(children: [", "Row(", "TableRow(", "Stack(", "Center(", "Padding(padding: p, ", "Container(",
      "ListView(", "GridView(", "Card(", "ListTile(title: Text('L'))", "Text('a')", "Text('b')", "Text(\"c\")",
      "Text(name)", "ElevatedButton(onPressed: () {}, child: const Text('Save'))", "TextButton(onPressed: go, ",
      "FilledButton(", "FloatingActionButton(onPressed: f, child: Icon(Icons.add))", "TextField(decoration: ",
      "InputDecoration(hintText: 'Email')", "labelText: 'N'", "hintText: \"H\"", "TextFormField(", "Image.network(u)",
      "Image.asset('a.png')", "Image(", "Icon(Icons.home)", "Icon(Icons.add, size: 20)", "Icons.star", "Icon(",
      "TabBar(", "TabBarView(", "BottomNavigationBar(", "NavigationBar(", "BottomNavBar(", "Drawer(", "endDrawer: d",
      "MyFab(", "SizedBox(height: 16)", "SizedBox(width: 8)", "Divider()", "CircularProgressIndicator()",
      "Checkbox(", "Switch(", "Slider(", "Chip(", "CircleAvatar(", "Badge(", "SnackBar(", "AlertDialog(", "Wrap(",
      "Expanded(", "Flexible(", "Positioned(", "InkWell(", "GestureDetector(", "color: Colors.red",
      "backgroundColor: Colors.blueGrey", "backgroundColor: Colors.white", "backgroundColor: Colors.black",
      "Widget build(BuildContext context) {", "build(", "'", "\"", ")", "]", ",", "\n", " ", "é", "\u2500", "(",
      "child: Text('k')", "onPressed:", "height: 4"};
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 40);
  std::string s;
  for (int n = length(rng); n > 0; --n) s += pieces[pick(rng)];
  return s;
}

// Three thousand generated sources must give exactly the preview the reference builds, with flags,
// elements, colour and tree all compared together.
TEST(ScreenPreview, AgreesWithTheReferenceOnGeneratedSources) {
  std::mt19937 rng(20240611);
  for (int i = 0; i < 3000; ++i) {
    const std::string text = generated_source(rng);
    SCOPED_TRACE(text);
    ASSERT_EQ(compute_screen_preview(text), reference::preview(text));
  }
}

// Sources are grown to at least 9000 bytes, well past the window length, so the window cut and
// label cuts can land near multi-byte characters from the pieces. Every label must still be valid
// UTF-8 and the tree must stay within budget.
TEST(WidgetTree, LongFilesKeepTheWindowAndTheTextsValid) {
  std::mt19937 rng(7);
  for (int i = 0; i < 4; ++i) {
    std::string text;
    while (text.size() < 9000) text += generated_source(rng);
    SCOPED_TRACE(i);
    const ScreenPreview p = compute_screen_preview(text);
    ASSERT_EQ(p, reference::preview(text));
    const std::function<void(const std::vector<WidgetNode>&)> valid = [&](const std::vector<WidgetNode>& t) {
      for (const WidgetNode& n : t) {
        EXPECT_TRUE(is_valid_utf8(n.label.value_or("")));
        valid(n.children);
      }
    };
    valid(p.widget_tree);
    EXPECT_LE(count_nodes(p.widget_tree), kMaxTreeNodes);
  }
}


// The file's widget trees are written from the preview's text pieces; they must read exactly as the
// records' own text, escapes, shared pieces and the node budget included.
TEST(WidgetTreeText, WritesTheRecordsText) {
  // Wraps a preview in a two-node graph whose second node has no preview.
  const auto graph_of = [](const ScreenPreview& p) {
    ScreenGraph g;
    g.nodes.push_back({"A", "A", "a.dart", "screen", {}, p});
    g.nodes.push_back({"B", "B", "b.dart", "screen", {}, std::nullopt});
    return g;
  };
  std::string dense = "Widget build(BuildContext context) {\n  return Scaffold(\n    body: Column(children: [\n";
  for (int i = 0; i < 40; ++i)
    dense += "Row(children: [Icon(Icons.i" + std::to_string(i) + "), Text('t" + std::to_string(i) + "'), Card(child: Text('c" +
             std::to_string(i) + "'))]),\n";
  // The hand-written texts cover a source with no widgets, a one-widget root, and the dense source
  // that hits the node budget. The last one is full of quotes, backslashes, control bytes and
  // non-ASCII text that the JSON escaping must get right.
  std::vector<std::string> texts = {
      "no widgets at all",
      "Widget build() { return Center(child: Text('x')); }",
      dense,
      // Quotes, backslashes, control bytes, non-ASCII and a colour value that runs over them.
      "Widget build() { Scaffold(appBar: AppBar(title: Text('T\\\"ab\tle\x01')), body: Column(children: ["
      "Text('é \\\\ \"q\"'), Icon(Icons.home\x1f, color: Colors.red\b\f\r\n), SizedBox(height: 1\"2\\)'),"
      "Container(backgroundColor: Colors.blue\u2500'), Divider(), CircularProgressIndicator()]))",
  };
  std::mt19937 rng(11);
  for (int i = 0; i < 300; ++i) texts.push_back(generated_source(rng));
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    WidgetTreeText tree;
    // Passing &tree makes compute_screen_preview also fill the tree's text pieces, and the preview
    // itself must come out the same as without it.
    const ScreenPreview p = compute_screen_preview(text, &tree);
    ASSERT_EQ(p, compute_screen_preview(text));
    EXPECT_EQ(tree.nodes.empty(), p.widget_tree.empty());
    const ScreenGraph g = graph_of(p);
    // trees pairs with g.nodes by index: A gets the text pieces and B, having no preview, gets
    // nullptr. The text written from them must equal the library dump of the same graph.
    const WidgetTreeText* trees[] = {&tree, nullptr};
    ASSERT_EQ(write_screen_graph_json(g, trees), Json(g).dump());
  }
}

}  // namespace
}  // namespace zorv::screengraph
