#include "screengraph/preview.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "base/utf8.h"
#include "screengraph/phrase_scan.h"

namespace zorv::screengraph {

namespace {

// Every phrase a preview tests, found in one pass: first the known widgets' calls (in the order of
// kKnownWidgets), then the markers of the tree's labels, then those only the file-wide tests use.
constexpr std::array<std::string_view, 71> kPhrases = {
    // known widget calls
    "Scaffold(", "AppBar(", "Column(", "Row(", "Stack(", "Center(", "Padding(", "Container(", "ListView(",
    "GridView(", "Card(", "ListTile(", "Text(", "ElevatedButton(", "TextButton(", "FilledButton(",
    "FloatingActionButton(", "TextField(", "TextFormField(", "Image(", "Icon(", "TabBar(", "TabBarView(",
    "BottomNavigationBar(", "NavigationBar(", "Drawer(", "SizedBox(", "Divider(", "CircularProgressIndicator(",
    "Checkbox(", "Switch(", "Slider(", "Chip(", "CircleAvatar(", "Badge(", "SnackBar(", "AlertDialog(", "Wrap(",
    "Expanded(", "Flexible(", "Positioned(", "InkWell(", "GestureDetector(",
    // labels, icons and props of tree nodes (the file-wide tests use some of them too)
    "Text('", "Text(\"", "Icon(Icons.", "Icons.", "title: Text('", "title: Text(\"", "title: '", "hintText: '",
    "labelText: '", "hintText: \"", "child: Text('", "child: Text(\"", "onPressed:", "height: ", "color: Colors.",
    "backgroundColor: Colors.",
    // file-wide tests only
    "Fab(", "BottomNavBar(", "endDrawer:", "Image.network(", "Image.asset(", "backgroundColor: Colors.black",
    "backgroundColor: Colors.white", "backgroundColor: Colors.blue", "backgroundColor: Colors.red",
    "backgroundColor: Colors.green", "Widget build", "build("};

// Phrases below this index are indexed in a tree's window.
constexpr std::size_t kTreePhrases = kKnownWidgets.size() + 16;

// "AppBar("_ph is the phrase's index; a text that is not in the table does not compile.
consteval std::size_t operator""_ph(const char* text, std::size_t size) {
  const std::string_view phrase(text, size);
  for (std::size_t i = 0; i < kPhrases.size(); ++i)
    if (kPhrases[i] == phrase) return i;
  throw "not a preview phrase";
}

consteval bool calls_follow_known_widgets() {
  for (std::size_t i = 0; i < kKnownWidgets.size(); ++i) {
    const std::string_view call = kPhrases[i];
    if (call.size() != kKnownWidgets[i].size() + 1 || !call.starts_with(kKnownWidgets[i]) || call.back() != '(')
      return false;
  }
  return "backgroundColor: Colors."_ph == kTreePhrases - 1;
}
static_assert(calls_follow_known_widgets());

const PhraseScanner& scanner() {
  static const PhraseScanner s(kPhrases);
  return s;
}

constexpr std::size_t kNone = std::string_view::npos;
using Text = std::optional<std::string_view>;

Text either(Text a, Text b) { return a ? a : b; }

std::optional<std::size_t> known_widget_index(std::string_view name) {
  const auto it = std::find(kKnownWidgets.begin(), kKnownWidgets.end(), name);
  if (it == kKnownWidgets.end()) return std::nullopt;
  return static_cast<std::size_t>(it - kKnownWidgets.begin());
}

std::optional<std::string> owned(Text t) { return t ? std::optional<std::string>(std::string(*t)) : std::nullopt; }

// ---- the whole file ----

// Where a phrase occurs: (phrase, start).
template <class Position>
using PhraseAt = std::pair<std::uint16_t, Position>;

// The first occurrence of every phrase in a file; with `tree_phrases`, also every occurrence of the
// tree's phrases, in order of their end (for one phrase, the order of their start), so the tree's
// window needs no scan of its own.
class FileTests {
 public:
  explicit FileTests(std::string_view text, std::vector<PhraseAt<std::size_t>>* tree_phrases = nullptr)
      : text_(text) {
    first_.fill(kNone);
    std::size_t missing = kPhrases.size();
    scanner().scan_two_way(text, [&](std::size_t p, std::size_t at) {
      if (first_[p] == kNone) {
        first_[p] = at;
        --missing;
      }
      if (tree_phrases) {
        if (p < kTreePhrases) tree_phrases->emplace_back(static_cast<std::uint16_t>(p), at);
        return true;
      }
      return missing > 0;
    });
  }

  bool contains(std::size_t p) const { return first_[p] != kNone; }
  std::size_t first(std::size_t p) const { return first_[p]; }

  // extract_quoted_after(text, phrase), its first occurrence already known.
  Text quoted(std::size_t p) const {
    if (first_[p] == kNone) return std::nullopt;
    return extract_quoted_after(text_.substr(first_[p]), kPhrases[p]);
  }

 private:
  std::string_view text_;
  std::array<std::size_t, kPhrases.size()> first_;
};

// ---- the widget tree ----

// What a node takes from its own text besides its children.
struct NodeFacts {
  Text label, icon, height, color, background;
};

constexpr std::string_view kDividerLabel = "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500";
constexpr std::string_view kLoadingLabel = "Loading\u2026";
// What colour props put before the name found after "Colors.".
constexpr std::string_view kColours = "Colors.";

// The tree of one window. Every call and marker position in the window is indexed once, so a node's
// facts are a few lookups, and the facts of each call are worked out once however many parents find
// it. Nodes are first laid out in pre-order, then made into records with their lists sized exactly.
class TreeBuilder {
 public:
  // Positions are 32-bit: a window (the whole file when it has no build marker) ends by 4 GiB.
  static std::string_view limited(std::string_view window) { return cut_at_char_boundary(window, UINT32_MAX); }

  // The tree's phrases in a window that is `limited`, in order of their end.
  static std::vector<PhraseAt<std::uint32_t>> phrases_in(std::string_view window) {
    std::vector<PhraseAt<std::uint32_t>> found;
    found.reserve(window.size() / 8);
    scanner().scan(window, [&](std::size_t p, std::size_t at) {
      if (p < kTreePhrases) found.emplace_back(static_cast<std::uint16_t>(p), static_cast<std::uint32_t>(at));
      return true;
    });
    return found;
  }

  explicit TreeBuilder(std::string_view window) : TreeBuilder(limited(window), phrases_in(limited(window))) {}

  // `window` is `limited`; `found` holds its tree phrases in order of their end.
  TreeBuilder(std::string_view window, const std::vector<PhraseAt<std::uint32_t>>& found) : w_(window) {
    for (const auto& [p, at] : found) ++begin_[p + 1];
    for (std::size_t p = 0; p < kTreePhrases; ++p) begin_[p + 1] += begin_[p];
    positions_.resize(found.size());
    std::array<std::uint32_t, kTreePhrases> fill_at;
    std::copy(begin_.begin(), begin_.end() - 1, fill_at.begin());
    for (const auto& [p, at] : found) positions_[fill_at[p]++] = at;
    facts_.resize(begin_[kKnownWidgets.size()]);

    for (std::size_t i = 0; i < window.size(); ++i) {
      if (window[i] == '\'') squotes_.push_back(static_cast<std::uint32_t>(i));
      else if (window[i] == '"') dquotes_.push_back(static_cast<std::uint32_t>(i));
    }
  }

  std::vector<WidgetNode> tree() {
    std::optional<std::size_t> root;
    if (!at(0).empty()) root = 0;
    for (std::size_t i = 0; !root && i < kFallbackRoots.size(); ++i)
      if (const auto k = *known_widget_index(kFallbackRoots[i]); !at(k).empty()) root = k;
    if (!root) return {};
    std::vector<WidgetNode> out;
    out.push_back(node_at(*root, kKnownWidgets[*root], at(*root).front(), 0));
    return out;
  }

  // The node of the widget `name` (a known one when `known` is given) whose call starts at `start`.
  WidgetNode node_at(std::optional<std::size_t> known, std::string_view name, std::size_t start, int depth) {
    std::optional<std::size_t> call;
    if (known) {
      const auto calls = at(*known);
      const auto it = std::lower_bound(calls.begin(), calls.end(), static_cast<std::uint32_t>(start));
      if (it != calls.end() && *it == start) call = begin_[*known] + static_cast<std::size_t>(it - calls.begin());
    }
    root_facts_ = call ? facts_of(*call) : facts(name, start);
    root_name_ = name;
    laid_.push_back({kRoot, depth});
    lay_out_children(known, start, depth);
    std::size_t next = 0;
    WidgetNode node;
    make(node, next, name);
    return node;
  }

  // The laid-out tree as text pieces, each call's piece written once however often it is laid out.
  void encode(WidgetTreeText& out) const {
    out.pieces.clear();
    out.nodes.clear();
    out.nodes.reserve(laid_.size());
    std::vector<WidgetTreeText::Node> piece_of_call(facts_.size(), {0, 0, -1});  // depth -1: not written
    for (const Laid& l : laid_) {
      WidgetTreeText::Node n;
      if (l.call == kRoot) {
        n = append_piece(out.pieces, root_name_, root_facts_);
      } else {
        WidgetTreeText::Node& piece = piece_of_call[l.call];
        if (piece.depth < 0) piece = append_piece(out.pieces, kKnownWidgets[widget_of(l.call)], *facts_[l.call]);
        n = piece;
      }
      n.depth = l.depth;
      out.nodes.push_back(n);
    }
  }

 private:
  static WidgetTreeText::Node append_piece(std::string& pieces, std::string_view widget, const NodeFacts& f) {
    std::array<WidgetHead::Prop, 3> props;
    std::size_t count = 0;
    if (f.height) props[count++] = {"height", {}, *f.height};
    if (f.color) props[count++] = {"color", kColours, *f.color};
    if (f.background) props[count++] = {"backgroundColor", kColours, *f.background};
    const std::size_t at = pieces.size();
    append_widget_head(pieces, {widget, f.label, f.icon, std::span(props.data(), count)});
    return {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(pieces.size() - at), 0};
  }

  static constexpr std::uint32_t kRoot = ~0u;

  // A node in pre-order: its call (an index into positions_ and facts_, or kRoot) and its depth.
  struct Laid {
    std::uint32_t call;
    int depth;
  };

  std::span<const std::uint32_t> at(std::size_t p) const {
    return std::span<const std::uint32_t>(positions_).subspan(begin_[p], begin_[p + 1] - begin_[p]);
  }

  // The known widget whose call has this index.
  std::size_t widget_of(std::uint32_t call) const {
    return static_cast<std::size_t>(std::upper_bound(begin_.begin(), begin_.begin() + kKnownWidgets.size() + 1, call) -
                                    begin_.begin() - 1);
  }

  // extract_quoted_after on the window from `from`.
  Text quoted(std::size_t p, std::size_t from) const {
    const auto calls = at(p);
    const auto hit = std::lower_bound(calls.begin(), calls.end(), static_cast<std::uint32_t>(from));
    if (hit == calls.end()) return std::nullopt;
    const auto rest = static_cast<std::uint32_t>(*hit + kPhrases[p].size());
    auto q = std::lower_bound(squotes_.begin(), squotes_.end(), rest);
    if (q == squotes_.end()) {
      q = std::lower_bound(dquotes_.begin(), dquotes_.end(), rest);
      if (q == dquotes_.end()) return std::nullopt;
    }
    return w_.substr(rest, *q - rest);
  }

  NodeFacts facts(std::string_view name, std::size_t start) const {
    const auto q = [&](std::size_t p) { return quoted(p, start); };
    NodeFacts f;
    if (name == "Text") {
      f.label = either(q("Text('"_ph), q("Text(\""_ph));
    } else if (name == "Icon") {
      // icon_name_text on the node's text: "Icons." anywhere after the call when "Icon(Icons." gives nothing.
      f.icon = cut_at_comma_or_paren(either(q("Icon(Icons."_ph), q("Icons."_ph)));
    } else if (name == "AppBar") {
      f.label = either(either(q("title: Text('"_ph), q("title: Text(\""_ph)), q("title: '"_ph));
    } else if (name == "ListTile") {
      f.label = either(q("title: Text('"_ph), q("title: Text(\""_ph));
    } else if (name == "TextField" || name == "TextFormField") {
      f.label = either(either(q("hintText: '"_ph), q("labelText: '"_ph)), q("hintText: \""_ph));
    } else if (name == "ElevatedButton" || name == "TextButton" || name == "FilledButton") {
      f.label = either(either(q("child: Text('"_ph), q("child: Text(\""_ph)), q("onPressed:"_ph));
    } else if (name == "FloatingActionButton") {
      f.icon = cut_at_comma_or_paren(q("Icon(Icons."_ph));
    } else if (name == "Divider") {
      f.label = kDividerLabel;
    } else if (name == "CircularProgressIndicator") {
      f.label = kLoadingLabel;
    } else if (name == "SizedBox") {
      f.height = cut_at_comma_or_paren(q("height: "_ph));
    }
    f.color = q("color: Colors."_ph);
    f.background = q("backgroundColor: Colors."_ph);
    return f;
  }

  // The facts of an indexed call, worked out on first use.
  const NodeFacts& facts_of(std::size_t call) {
    auto& slot = facts_[call];
    if (!slot) slot = facts(kKnownWidgets[widget_of(static_cast<std::uint32_t>(call))], positions_[call]);
    return *slot;
  }

  // Children in known-name order, each name's calls in text order, at most kCallsPerName calls of a
  // name examined. A call whose widget and label equal a kept sibling's is dropped before its own
  // children are looked for; once kMaxTreeNodes nodes are laid out nothing more is added.
  void lay_out_children(std::optional<std::size_t> known, std::size_t start, int depth) {
    if (depth >= kTreeMaxDepth) return;
    for (std::size_t k = 0; k < kKnownWidgets.size(); ++k) {
      // The root finds its own call again; deeper nodes do not look for their own name.
      if (depth != 0 && known == k) continue;
      const auto calls = at(k);
      if (calls.empty() || calls.back() < start) continue;
      auto call = std::lower_bound(calls.begin(), calls.end(), static_cast<std::uint32_t>(start));
      std::array<const Text*, kCallsPerName> kept_labels;
      std::size_t kept = 0;
      for (std::size_t n = 0; n < kCallsPerName && call != calls.end(); ++n, ++call) {
        if (laid_.size() >= kMaxTreeNodes) return;
        const auto index = static_cast<std::uint32_t>(begin_[k] + static_cast<std::size_t>(call - calls.begin()));
        const Text& label = facts_of(index).label;
        if (std::any_of(kept_labels.begin(), kept_labels.begin() + kept, [&](const Text* l) { return *l == label; }))
          continue;
        kept_labels[kept++] = &label;
        laid_.push_back({index, depth + 1});
        lay_out_children(k, *call, depth + 1);
      }
    }
  }

  // Fills `node` (a new one) with the record of laid_[next] and its subtree; `next` moves past them.
  void make(WidgetNode& node, std::size_t& next, std::string_view root_name) {
    const Laid self = laid_[next++];
    const bool root = self.call == kRoot;
    const NodeFacts& f = root ? root_facts_ : *facts_[self.call];
    node.widget = root ? root_name : kKnownWidgets[widget_of(self.call)];
    if (f.label) node.label.emplace(*f.label);
    if (f.icon) node.icon.emplace(*f.icon);
    node.props.reserve(static_cast<std::size_t>(f.height.has_value() + f.color.has_value() + f.background.has_value()));
    const auto colour = [](std::string_view name) {
      std::string value;
      value.reserve(kColours.size() + name.size());
      return value.append(kColours).append(name);
    };
    if (f.height) node.props.emplace_back("height", *f.height);
    if (f.color) node.props.emplace_back("color", colour(*f.color));
    if (f.background) node.props.emplace_back("backgroundColor", colour(*f.background));
    std::size_t children = 0;
    for (std::size_t i = next; i < laid_.size() && laid_[i].depth > self.depth; ++i)
      children += laid_[i].depth == self.depth + 1;
    // Each child is made in its place in the list: no record is moved.
    node.children.resize(children);
    for (WidgetNode& child : node.children) make(child, next, {});
  }

  std::string_view w_;
  // Where each phrase occurs: positions_[begin_[p]] to positions_[begin_[p + 1]], ascending. The
  // known widgets' calls come first, so a call's index also numbers it among all calls.
  std::array<std::uint32_t, kTreePhrases + 1> begin_{};
  std::vector<std::uint32_t> positions_;
  std::vector<std::uint32_t> squotes_, dquotes_;
  std::vector<std::optional<NodeFacts>> facts_;  // by call index
  NodeFacts root_facts_;
  std::string_view root_name_;
  std::vector<Laid> laid_;
};

// The tree's window: from the build method's marker, at most kTreeWindowBytes long and never ending
// inside a character; the whole text when there is no marker.
std::string_view tree_window(std::string_view text, std::size_t marker) {
  if (marker == kNone) return text;
  const std::size_t end = std::min(text.size(), marker + kTreeWindowBytes);
  return text.substr(marker, floor_char_boundary(text, end) - marker);
}

std::size_t build_marker(const FileTests& t) {
  return t.contains("Widget build"_ph) ? t.first("Widget build"_ph) : t.first("build("_ph);
}

}  // namespace

std::optional<std::string_view> extract_quoted_after(std::string_view text, std::string_view marker) {
  const auto at = text.find(marker);
  if (at == kNone) return std::nullopt;
  const std::string_view rest = text.substr(at + marker.size());
  auto end = rest.find('\'');
  if (end == kNone) end = rest.find('"');
  if (end == kNone) return std::nullopt;
  return rest.substr(0, end);
}

std::optional<std::size_t> find_widget_call(std::string_view text, std::string_view name) {
  for (std::size_t at = text.find(name); at != kNone; at = text.find(name, at + 1))
    if (at + name.size() < text.size() && text[at + name.size()] == '(') return at;
  return std::nullopt;
}

std::optional<std::string_view> icon_name_text(std::optional<std::string_view> found, std::string_view text) {
  return found ? found : extract_quoted_after(text, "Icons.");
}

std::optional<std::string_view> cut_at_comma_or_paren(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return text->substr(0, text->find_first_of(",)"));
}

std::string_view widget_tree_window(std::string_view text) { return tree_window(text, build_marker(FileTests(text))); }

std::vector<WidgetNode> build_widget_tree(std::string_view text) {
  const FileTests tests(text);
  return TreeBuilder(tree_window(text, build_marker(tests))).tree();
}

WidgetNode build_widget_node(std::string_view widget, std::string_view text, int depth) {
  return TreeBuilder(text).node_at(known_widget_index(widget), widget, 0, depth);
}

ScreenPreview compute_screen_preview(std::string_view text, WidgetTreeText* tree_text) {
  std::vector<PhraseAt<std::size_t>> file_tree_phrases;
  file_tree_phrases.reserve(text.size() / 16);
  const FileTests t(text, &file_tree_phrases);
  const auto has = [&](std::size_t phrase) { return t.contains(phrase); };
  const auto q = [&](std::size_t phrase) { return t.quoted(phrase); };
  ScreenPreview p;
  p.has_appbar = has("AppBar("_ph);
  if (p.has_appbar) p.appbar_title = owned(either(either(q("title: Text('"_ph), q("title: Text(\""_ph)), q("title: '"_ph)));
  p.has_fab = has("FloatingActionButton("_ph) || has("Fab("_ph);
  p.has_bottom_nav = has("BottomNavigationBar("_ph) || has("NavigationBar("_ph) || has("BottomNavBar("_ph);
  p.has_drawer = has("Drawer("_ph) || has("endDrawer:"_ph);

  constexpr std::size_t kBodies[] = {"ListView("_ph, "GridView("_ph, "Column("_ph, "Row("_ph,
                                     "Stack("_ph,    "Center("_ph,   "Padding("_ph, "Container("_ph};
  for (const std::size_t body : kBodies)
    if (has(body)) {
      p.body_type = std::string(kKnownWidgets[body]);
      break;
    }

  const auto element = [&](std::string_view kind, Text label) {
    p.elements.push_back({std::string(kind), owned(label)});
  };
  if (has("ElevatedButton("_ph) || has("TextButton("_ph) || has("FilledButton("_ph))
    element("button", either(either(q("ElevatedButton("_ph), q("TextButton("_ph)), q("FilledButton("_ph)));
  if (has("TextField("_ph) || has("TextFormField("_ph)) element("input", either(q("hintText: '"_ph), q("labelText: '"_ph)));
  if (has("Image.network("_ph) || has("Image.asset("_ph) || has("Image("_ph)) element("image", std::nullopt);
  if (has("Text("_ph)) element("text", either(q("Text('"_ph), q("Text(\""_ph)));
  if (has("ListTile("_ph)) element("list", either(q("title: Text('"_ph), q("title: Text(\""_ph)));
  if (has("Card("_ph)) element("card", std::nullopt);
  if (has("TabBar("_ph) || has("TabBarView("_ph)) element("tab", std::nullopt);
  if (has("Icon("_ph)) element("icon", either(q("Icon(Icons."_ph), q("Icon("_ph)));

  constexpr std::pair<std::size_t, std::string_view> kBackgrounds[] = {
      {"backgroundColor: Colors.black"_ph, "#000000"}, {"backgroundColor: Colors.white"_ph, "#ffffff"},
      {"backgroundColor: Colors.blue"_ph, "#2196F3"},  {"backgroundColor: Colors.red"_ph, "#F44336"},
      {"backgroundColor: Colors.green"_ph, "#4CAF50"}};
  for (const auto& [phrase, colour] : kBackgrounds)
    if (has(phrase)) {
      p.bg_color = std::string(colour);
      break;
    }

  // The window's phrases are those of the file's scan that lie inside it.
  const std::string_view window = TreeBuilder::limited(tree_window(text, build_marker(t)));
  const std::size_t offset = static_cast<std::size_t>(window.data() - text.data());
  std::vector<PhraseAt<std::uint32_t>> in_window;
  in_window.reserve(file_tree_phrases.size());
  for (const auto& [phrase, at] : file_tree_phrases)
    if (at >= offset && at + kPhrases[phrase].size() <= offset + window.size())
      in_window.emplace_back(phrase, static_cast<std::uint32_t>(at - offset));
  TreeBuilder tree(window, in_window);
  p.widget_tree = tree.tree();
  if (tree_text) tree.encode(*tree_text);
  return p;
}

}  // namespace zorv::screengraph
