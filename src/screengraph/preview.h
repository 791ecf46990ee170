#pragma once
// A screen's preview, read off its Dart source with plain case-sensitive text tests: app bar and
// title, floating button, bottom navigation, drawer, body layout, up to eight controls, background
// colour, and a rough widget tree. Nothing is parsed; every missing piece is simply absent.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screengraph/model.h"

namespace zorv::screengraph {

// The widget names the tree knows; their order is the order of a node's children.
inline constexpr std::array<std::string_view, 43> kKnownWidgets = {
    "Scaffold",      "AppBar",       "Column",         "Row",
    "Stack",         "Center",       "Padding",        "Container",
    "ListView",      "GridView",     "Card",           "ListTile",
    "Text",          "ElevatedButton", "TextButton",   "FilledButton",
    "FloatingActionButton", "TextField", "TextFormField", "Image",
    "Icon",          "TabBar",       "TabBarView",     "BottomNavigationBar",
    "NavigationBar", "Drawer",       "SizedBox",       "Divider",
    "CircularProgressIndicator", "Checkbox", "Switch", "Slider",
    "Chip",          "CircleAvatar", "Badge",          "SnackBar",
    "AlertDialog",   "Wrap",         "Expanded",       "Flexible",
    "Positioned",    "InkWell",      "GestureDetector"};

// Tried in this order when the window has no Scaffold call.
inline constexpr std::array<std::string_view, 6> kFallbackRoots = {"Column", "Row", "Stack", "Center", "Container",
                                                                   "ListView"};

// The tree is read from at most this many bytes after the build method's marker.
inline constexpr std::size_t kTreeWindowBytes = 3000;
// Nodes at this depth (the root has depth 0) get no children.
inline constexpr int kTreeMaxDepth = 3;
// Occurrences of each known name examined per node, kept or not.
inline constexpr std::size_t kCallsPerName = 8;
// A tree keeps at most this many nodes, the root included. Unbounded, a 2 KB build method gives
// thousands (each level multiplies the calls found after a node), which the UI never reads.
inline constexpr std::size_t kMaxTreeNodes = 500;

// The preview of a whole source file; the widget tree's text is also written to `tree_text` when
// that is given.
ScreenPreview compute_screen_preview(std::string_view text, WidgetTreeText* tree_text = nullptr);

// The text after the first occurrence of `marker` up to the first single quote anywhere after it,
// or, only when no single quote follows at all, up to the first double quote; none when the marker
// or both quotes are missing.
std::optional<std::string_view> extract_quoted_after(std::string_view text, std::string_view marker);

// Where `name` followed directly by "(" first occurs; the byte before it is not tested.
std::optional<std::size_t> find_widget_call(std::string_view text, std::string_view name);

// The part of the text the tree is read from: from the first "Widget build" (else "build(") at most
// kTreeWindowBytes long, ending before a character that would be split; the whole text without a
// marker.
std::string_view widget_tree_window(std::string_view text);

// The root of the text's widget tree (zero or one node): its Scaffold call or, failing that, the
// first fallback root called, read from the build method's window.
std::vector<WidgetNode> build_widget_tree(std::string_view text);

// The node of `widget`, whose call starts `text`; the text runs to the end of the tree's window.
WidgetNode build_widget_node(std::string_view widget, std::string_view text, int depth);

// `found` when it has a value, else the quoted value after "Icons." in the text.
std::optional<std::string_view> icon_name_text(std::optional<std::string_view> found, std::string_view text);

// The part before the first "," or ")" (the whole text when it has neither); none stays none.
std::optional<std::string_view> cut_at_comma_or_paren(std::optional<std::string_view> text);

}  // namespace zorv::screengraph
