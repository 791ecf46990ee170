#pragma once
// The screen graph: a Flutter app's screens, dialogs and bottom sheets found in its Dart sources,
// each with a small preview of what it shows, and the constructor calls between them. Stored
// compactly as .zorv/screen-graph.json inside the project.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace zorv::screengraph {

struct UiElement {
  std::string kind;  // button, input, image, text, list, card, tab, icon
  std::optional<std::string> label;
  bool operator==(const UiElement&) const = default;
};

struct WidgetNode {
  std::string widget;  // one of the known widget names
  std::optional<std::string> label;
  std::optional<std::string> icon;
  std::vector<std::pair<std::string, std::string>> props;  // in the order found
  std::vector<WidgetNode> children;
  bool operator==(const WidgetNode&) const = default;
};

struct ScreenPreview {
  bool has_appbar = false;
  std::optional<std::string> appbar_title;
  bool has_fab = false;
  bool has_bottom_nav = false;
  bool has_drawer = false;
  std::optional<std::string> body_type;
  std::vector<UiElement> elements;  // at most one per kind, in kind order
  std::optional<std::string> bg_color;  // "#" and six hex digits
  std::vector<WidgetNode> widget_tree;  // the root, or nothing
  bool operator==(const ScreenPreview&) const = default;
};

struct ScreenNode {
  std::string id;  // the class name, as `name`
  std::string name;
  std::string file;       // project-relative, "/" between components
  std::string node_type;  // screen, dialog, bottom_sheet
  std::vector<std::string> navigates_to;  // other nodes' names, byte order, no repeats
  std::optional<ScreenPreview> preview;
  bool operator==(const ScreenNode&) const = default;
};

struct ScreenEdge {
  std::string from;
  std::string to;
  bool operator==(const ScreenEdge&) const = default;
};

struct ScreenGraph {
  std::string generated_at;  // RFC 3339, "+00:00"
  std::string root_name;
  std::uint64_t total_screens = 0;
  std::uint64_t total_dialogs = 0;
  std::uint64_t total_sheets = 0;
  std::vector<ScreenNode> nodes;  // in discovery order
  std::vector<ScreenEdge> edges;  // per node in node order, its navigates_to in order
  bool operator==(const ScreenGraph&) const = default;
};

// Replies carry the same text as the file: keys in field order, absent texts as null, an absent
// preview left out, lists always present.
void to_json(Json& j, const UiElement& e);
void to_json(Json& j, const WidgetNode& w);
void to_json(Json& j, const ScreenPreview& p);
void to_json(Json& j, const ScreenNode& n);
void to_json(Json& j, const ScreenEdge& e);
void to_json(Json& j, const ScreenGraph& g);

// A widget tree's compact text in pieces, each distinct node written once: node i's text up to and
// including `"children":[` is pieces[at, at + size). Nodes are in pre-order with their depths, so the
// brackets and commas between them follow. Writing it costs copies, not a walk of the records.
struct WidgetTreeText {
  struct Node {
    std::uint32_t at = 0, size = 0;
    int depth = 0;
  };
  std::string pieces;
  std::vector<Node> nodes;  // empty: no tree
};

// One widget's text up to and including `"children":[`, as the writer gives it for a record whose
// props are (key, prefix + value) pairs.
struct WidgetHead {
  struct Prop {
    std::string_view key, prefix, value;
  };
  std::string_view widget;
  std::optional<std::string_view> label, icon;
  std::span<const Prop> props;
};
void append_widget_head(std::string& out, const WidgetHead& head);

// The compact text written to the file (same text as Json(graph).dump()), with node i's widget tree
// copied from trees[i] when that is given (it must be the text of that node's widget_tree).
std::string write_screen_graph_json(const ScreenGraph& g, std::span<const WidgetTreeText* const> trees = {});
// The same text handed to `sink` in pieces of about `chunk` bytes as it is written: a large graph's
// text never stands whole in memory.
void write_screen_graph_json(const ScreenGraph& g, std::span<const WidgetTreeText* const> trees,
                             const std::function<void(std::string_view)>& sink, std::size_t chunk = std::size_t{1} << 20);
// Strict reading: every required field present with its exact type (counts unsigned 64-bit), an
// optional text or preview absent or null, props pairs of exactly two texts, no key twice in any
// object, nothing but white space after the document; unknown keys are ignored. Anything else → none.
std::optional<ScreenGraph> parse_screen_graph_json(std::string_view text);
// The same check without keeping anything.
bool is_screen_graph_json(std::string_view text);

struct TextSpan {
  std::size_t begin = 0, end = 0;  // bytes [begin, end) of a text
};
// Where a named node's widget tree stands in a graph's text.
struct WidgetTreeLookup {
  std::optional<TextSpan> tree;  // the widget_tree value; none when the node has no preview
  bool found = true;             // false when no node has that name
};
// The same check; on success the text with every preview's "widget_tree" member cut out (only those
// bytes and a comma beside each: everything else as it stands). For the window, which draws cards
// from previews and reads one screen's tree when it is picked.
std::optional<std::string> screen_graph_json_without_trees(std::string_view text);
// The same check; on success where the first node named `name` holds its widget tree.
std::optional<WidgetTreeLookup> find_widget_tree_json(std::string_view text, const std::string& name);

// The file's name inside the project's .zorv folder.
inline constexpr std::string_view kScreenGraphFile = "screen-graph.json";

// Replaces .zorv/screen-graph.json whole; refused for a linked .zorv or file, or a .zorv outside
// the project. Callers ignore the failure.
// Node i's widget tree is copied from trees[i] where given, as write_screen_graph_json does.
Status save_screen_graph(const std::string& project_path, const ScreenGraph& g,
                         std::span<const WidgetTreeText* const> trees = {});
// None when the file (or the project) is absent, or when its text is not a valid graph. An Io error
// when it exists but cannot be read as UTF-8 text: a folder, a FIFO or other non-regular file, bytes
// that are not UTF-8.
Result<std::optional<ScreenGraph>> load_screen_graph(const std::string& project_path);
// The file's text as it is, under the same rules: what screen_graph_get answers. Without widget
// trees: each preview's widget_tree left out, as screen_graph_json_without_trees gives it.
enum class WidgetTrees { Kept, LeftOut };
Result<std::optional<std::string>> load_screen_graph_text(const std::string& project_path,
                                                          WidgetTrees trees = WidgetTrees::Kept);
// The widget_tree of the stored graph's node `name` as its text in the file, "null" when the node
// has no preview; none when there is no valid graph (as above); a Message error when no node has
// that name.
Result<std::optional<std::string>> load_widget_tree_text(const std::string& project_path, const std::string& name);

}  // namespace zorv::screengraph
