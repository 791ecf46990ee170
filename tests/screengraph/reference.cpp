/*
 * Builds a screen preview and a widget tree from source text using plain substring searches, and
 * lists which of a set of names are called in a text. preview sets flags and elements from whether
 * fixed call strings occur anywhere in the text, then asks tree for the widget tree. tree picks a
 * window that starts at the build method, finds a root call inside it, and lets Builder walk down
 * from that root, searching each node's text for further known widget calls. Every label and icon
 * comes from q, which takes the text after a marker up to the next quote.
 */
#include "screengraph/reference.h"

#include <algorithm>
#include <optional>

#include "screengraph/preview.h"

namespace zorv::screengraph::reference {

namespace {

using Text = std::optional<std::string>;

// Returns what follows the first marker up to the next single quote, or up to the next double
// quote when no single quote follows. For "Text('Hi')" and marker "Text('" that is "Hi". A missing
// marker, or no later quote, gives nothing.
Text q(std::string_view text, std::string_view marker) {
  const auto at = text.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(at + marker.size());
  auto end = rest.find('\'');
  if (end == std::string_view::npos) end = rest.find('"');
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(rest.substr(0, end));
}

// The first value that is present wins; b is used only when a is empty.
Text either(Text a, Text b) { return a ? a : b; }
bool has(std::string_view text, std::string_view s) { return text.find(s) != std::string_view::npos; }

// Keeps what comes before the first comma or closing parenthesis. An icon read as "add), Text("
// from "Icon(Icons.add), Text('x')" becomes "add".
Text cut(Text t) {
  if (!t) return t;
  return t->substr(0, t->find_first_of(",)"));
}

// Builds one node and its children in pre-order. kept counts the nodes made so far across the
// whole recursion and is checked against max_nodes.
struct Builder {
  std::size_t max_nodes;
  std::size_t kept = 0;

  // text runs from this widget's call to the end of the window, and every marker search below
  // looks through all of it.
  WidgetNode node(std::string_view name, std::string_view text, int depth) {
    ++kept;
    WidgetNode n;
    n.widget = std::string(name);
    if (name == "Text") n.label = either(q(text, "Text('"), q(text, "Text(\""));
    if (name == "Icon") {
      Text found = q(text, "Icon(Icons.");
      // When there is no "Icon(Icons." marker, the first "Icons." anywhere in the text is used
      // instead.
      n.icon = cut(found ? found : q(text, "Icons."));
    }
    if (name == "AppBar") n.label = either(either(q(text, "title: Text('"), q(text, "title: Text(\"")), q(text, "title: '"));
    if (name == "ListTile") n.label = either(q(text, "title: Text('"), q(text, "title: Text(\""));
    if (name == "TextField" || name == "TextFormField")
      n.label = either(either(q(text, "hintText: '"), q(text, "labelText: '")), q(text, "hintText: \""));
    if (name == "ElevatedButton" || name == "TextButton" || name == "FilledButton")
      n.label = either(either(q(text, "child: Text('"), q(text, "child: Text(\"")), q(text, "onPressed:"));
    if (name == "FloatingActionButton") n.icon = cut(q(text, "Icon(Icons."));
    if (name == "Divider") n.label = "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500";
    if (name == "CircularProgressIndicator") n.label = "Loading\u2026";
    if (name == "SizedBox")
      if (Text h = q(text, "height: ")) n.props.emplace_back("height", *cut(h));
    if (Text v = q(text, "color: Colors.")) n.props.emplace_back("color", "Colors." + *v);
    if (Text w = q(text, "backgroundColor: Colors.")) n.props.emplace_back("backgroundColor", "Colors." + *w);
    // Nodes at depth 3 get no children, so a tree has at most four levels.
    if (depth >= 3) return n;
    for (std::string_view k : kKnownWidgets) {
      // Below the root, the text begins with this widget's own call, which would otherwise be
      // found again at offset 0. At the root, every known name is searched, its own included.
      if (k == name && depth != 0) continue;
      const std::string call = std::string(k) + "(";
      std::size_t from = 0;
      // At most eight occurrences of each known name are looked at per node, and from moves past
      // each match.
      for (int examined = 0; examined < 8; ++examined) {
        const auto at = text.find(call, from);
        if (at == std::string_view::npos) break;
        from = at + call.size();
        // The cap is checked before each child, so once max_nodes nodes exist the rest are left
        // out and only a pre-order prefix remains.
        if (kept >= max_nodes) return n;
        // The label alone decides; a whole child is built only when it is kept.
        WidgetNode probe = Builder{0}.node(k, text.substr(at), 3);
        // Two children with the same widget name and label count as one; only the first is kept.
        const bool repeated = std::any_of(n.children.begin(), n.children.end(), [&](const WidgetNode& c) {
          return c.widget == probe.widget && c.label == probe.label;
        });
        if (repeated) continue;
        n.children.push_back(node(k, text.substr(at), depth + 1));
      }
    }
    return n;
  }
};

}  // namespace

ScreenPreview preview(std::string_view t) {
  ScreenPreview p;
  p.has_appbar = has(t, "AppBar(");
  if (p.has_appbar) p.appbar_title = either(either(q(t, "title: Text('"), q(t, "title: Text(\"")), q(t, "title: '"));
  // "NavigationBar(" also matches inside "BottomNavigationBar(", so either call sets
  // has_bottom_nav.
  p.has_fab = has(t, "FloatingActionButton(") || has(t, "Fab(");
  p.has_bottom_nav = has(t, "BottomNavigationBar(") || has(t, "NavigationBar(") || has(t, "BottomNavBar(");
  p.has_drawer = has(t, "Drawer(") || has(t, "endDrawer:");
  // The first listed name that is present wins, so a text with both ListView( and Column( gets
  // ListView.
  for (const char* body : {"ListView", "GridView", "Column", "Row", "Stack", "Center", "Padding", "Container"})
    if (has(t, std::string(body) + "(")) {
      p.body_type = body;
      break;
    }
  // Each kind of element is added at most once, in this fixed order, however often it occurs.
  if (has(t, "ElevatedButton(") || has(t, "TextButton(") || has(t, "FilledButton("))
    p.elements.push_back({"button", either(either(q(t, "ElevatedButton("), q(t, "TextButton(")), q(t, "FilledButton("))});
  if (has(t, "TextField(") || has(t, "TextFormField("))
    p.elements.push_back({"input", either(q(t, "hintText: '"), q(t, "labelText: '"))});
  if (has(t, "Image.network(") || has(t, "Image.asset(") || has(t, "Image(")) p.elements.push_back({"image", {}});
  if (has(t, "Text(")) p.elements.push_back({"text", either(q(t, "Text('"), q(t, "Text(\""))});
  if (has(t, "ListTile(")) p.elements.push_back({"list", either(q(t, "title: Text('"), q(t, "title: Text(\""))});
  if (has(t, "Card(")) p.elements.push_back({"card", {}});
  if (has(t, "TabBar(") || has(t, "TabBarView(")) p.elements.push_back({"tab", {}});
  if (has(t, "Icon(")) p.elements.push_back({"icon", either(q(t, "Icon(Icons."), q(t, "Icon("))});
  // Only these five background colours map to a value; the first one found, in this order, is
  // used.
  const std::pair<const char*, const char*> colours[] = {{"black", "#000000"}, {"white", "#ffffff"}, {"blue", "#2196F3"},
                                                         {"red", "#F44336"},   {"green", "#4CAF50"}};
  for (const auto& [name, hex] : colours)
    if (has(t, std::string("backgroundColor: Colors.") + name)) {
      p.bg_color = hex;
      break;
    }
  p.widget_tree = tree(t, kMaxTreeNodes);
  return p;
}

std::vector<WidgetNode> tree(std::string_view text, std::size_t max_nodes) {
  // The window begins at "Widget build" or, failing that, at "build("; with neither, the whole
  // text is searched.
  auto marker = text.find("Widget build");
  if (marker == std::string_view::npos) marker = text.find("build(");
  std::string_view window = text;
  if (marker != std::string_view::npos) {
    std::size_t end = std::min(text.size(), marker + kTreeWindowBytes);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    window = text.substr(marker, end - marker);
  }
  // Scaffold is tried first, then each fallback root. The first one with a call in the window
  // becomes the single root, and finding none gives an empty tree.
  std::vector<std::string_view> roots = {"Scaffold"};
  roots.insert(roots.end(), kFallbackRoots.begin(), kFallbackRoots.end());
  for (std::string_view r : roots) {
    const auto at = window.find(std::string(r) + "(");
    if (at != std::string_view::npos) return {Builder{max_nodes}.node(r, window.substr(at), 0)};
  }
  return {};
}

std::vector<std::string> calls(std::string_view text, const std::vector<std::string>& names, std::string_view own) {
  std::vector<std::string> out;
  for (const std::string& name : names) {
    if (name == own) continue;
    const std::string call = name + "(";
    for (auto at = text.find(call); at != std::string_view::npos; at = text.find(call, at + 1)) {
      const auto before = at == 0 ? 0 : static_cast<unsigned char>(text[at - 1]);
      // An occurrence counts only when the byte before it is not an ASCII letter, digit or
      // underscore. OR-ing with 0x20 folds upper case onto lower, so one range checks both. So "
      // foo(" counts for foo, while "_foo(" and "afoo(" do not.
      const bool word = before == '_' || (before >= '0' && before <= '9') || ((before | 0x20) >= 'a' && (before | 0x20) <= 'z');
      if (at == 0 || !word) {
        out.push_back(name);
        // One qualifying occurrence is enough, so each entry in names adds at most one result.
        break;
      }
    }
  }
  // Sorting makes the result independent of the order of names.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace zorv::screengraph::reference
