/*
 * Writes a screen graph as JSON in two ways that give the same keys in the same order: the to_json
 * overloads build a Json value record by record, while Writer streams the text straight into
 * chunks handed to a sink, without a document between. Writer copies a node's widget tree from its
 * WidgetTreeText pieces when the span passed in has an entry for that node, and otherwise writes
 * the node's widget_tree records. Each widget record is written into room reserved up front and
 * sized by the *_room helpers. append_widget_head writes the head of one widget record (everything
 * up to its open children list) with the same helpers.
 */
#include "screengraph/model.h"

#include <cstring>

#include "base/json_write.h"
#include "screengraph/preview.h"

namespace zorv::screengraph {

namespace {

Json optional_text(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

}  // namespace

void to_json(Json& j, const UiElement& e) {
  j = Json::object();
  j["kind"] = e.kind;
  j["label"] = optional_text(e.label);
}

void to_json(Json& j, const WidgetNode& w) {
  j = Json::object();
  j["widget"] = w.widget;
  j["label"] = optional_text(w.label);
  j["icon"] = optional_text(w.icon);
  Json props = Json::array();
  for (const auto& [key, value] : w.props) props.push_back(Json::array({key, value}));
  j["props"] = std::move(props);
  j["children"] = w.children;
}

void to_json(Json& j, const ScreenPreview& p) {
  j = Json::object();
  j["has_appbar"] = p.has_appbar;
  j["appbar_title"] = optional_text(p.appbar_title);
  j["has_fab"] = p.has_fab;
  j["has_bottom_nav"] = p.has_bottom_nav;
  j["has_drawer"] = p.has_drawer;
  j["body_type"] = optional_text(p.body_type);
  j["elements"] = p.elements;
  j["bg_color"] = optional_text(p.bg_color);
  j["widget_tree"] = p.widget_tree;
}

void to_json(Json& j, const ScreenNode& n) {
  j = Json::object();
  j["id"] = n.id;
  j["name"] = n.name;
  j["file"] = n.file;
  j["node_type"] = n.node_type;
  j["navigates_to"] = n.navigates_to;
  if (n.preview) j["preview"] = *n.preview;
}

void to_json(Json& j, const ScreenEdge& e) {
  j = Json::object();
  j["from"] = e.from;
  j["to"] = e.to;
}

void to_json(Json& j, const ScreenGraph& g) {
  j = Json::object();
  j["generated_at"] = g.generated_at;
  j["root_name"] = g.root_name;
  j["total_screens"] = g.total_screens;
  j["total_dialogs"] = g.total_dialogs;
  j["total_sheets"] = g.total_sheets;
  j["nodes"] = g.nodes;
  j["edges"] = g.edges;
}

namespace {

// An absent text is written as the four bytes of null.
std::size_t optional_room(std::optional<std::string_view> s) { return s ? json_string_room(s->size()) : 4; }

// The constant 64 covers the fixed keys and punctuation of a widget record, including the closing
// "]}" written when it has no children; the rest is room for the three strings.
std::size_t head_room(std::string_view widget, std::optional<std::string_view> label,
                      std::optional<std::string_view> icon) {
  return 64 + json_string_room(widget.size()) + optional_room(label) + optional_room(icon);
}

// The prefix and value become a single JSON string, so their sizes are added before the escaping
// room is computed.
std::size_t prop_room(std::string_view key, std::string_view prefix, std::string_view value) {
  return 3 + json_string_room(key.size()) + json_string_room(prefix.size() + value.size());
}

void put_optional(char*& at, std::optional<std::string_view> s) {
  if (s) put_string(at, *s);
  else put_literal(at, "null");
}

// A widget's text up to and including `"props":[`.
void put_head_start(char*& at, std::string_view widget, std::optional<std::string_view> label,
                    std::optional<std::string_view> icon) {
  put_literal(at, "{\"widget\":");
  put_string(at, widget);
  put_literal(at, ",\"label\":");
  put_optional(at, label);
  put_literal(at, ",\"icon\":");
  put_optional(at, icon);
  put_literal(at, ",\"props\":[");
}

// The i-th props pair. The prefix is text that needs no escaping ("Colors."), so the value's string
// is the prefix followed by the escaped value.
void put_prop(char*& at, std::size_t i, std::string_view key, std::string_view prefix, std::string_view value) {
  // Pairs after the first are preceded by a comma.
  if (i) put_literal(at, ",");
  put_literal(at, "[");
  put_string(at, key);
  put_literal(at, ",");
  // The value's opening quote lands where the prefix ends; the quote and the prefix go before it.
  char* const start = at;
  // Example with prefix "Colors." and value red: the string "red" is written starting 7 bytes in.
  // Then a quote goes at the start and the prefix fills the next 7 bytes, its last byte replacing
  // the quote of "red". The result is "Colors.red".
  at = write_json_string(start + prefix.size(), value);
  if (!prefix.empty()) {
    start[0] = '"';
    std::memcpy(start + 1, prefix.data(), prefix.size());
  }
  put_literal(at, "]");
}

// The writer fills a buffer of one chunk and hands it on each time it is full; each record is written
// as its to_json above dumps it.
class Writer {
 public:
  // `trees` is indexed by node position in g.nodes; a shorter span or a null entry makes that
  // node's tree be written from its records.
  Writer(std::span<const WidgetTreeText* const> trees, std::size_t chunk, std::function<void(std::string_view)> sink)
      : out_(chunk, std::move(sink)), trees_(trees) {}

  void flush() { out_.flush(); }

  void graph(const ScreenGraph& g) {
    lit("{\"generated_at\":");
    text(g.generated_at);
    lit(",\"root_name\":");
    text(g.root_name);
    lit(",\"total_screens\":");
    out_.raw(std::to_string(g.total_screens));
    lit(",\"total_dialogs\":");
    out_.raw(std::to_string(g.total_dialogs));
    lit(",\"total_sheets\":");
    out_.raw(std::to_string(g.total_sheets));
    lit(",\"nodes\":");
    // node_ advances after each node, so preview() finds the current node's tree text at the same
    // index.
    list(g.nodes, [&](const ScreenNode& n) {
      node(n);
      ++node_;
    });
    lit(",\"edges\":");
    list(g.edges, [&](const ScreenEdge& e) {
      lit("{\"from\":");
      text(e.from);
      lit(",\"to\":");
      text(e.to);
      lit("}");
    });
    lit("}");
  }

 private:
  template <std::size_t N>
  void lit(const char (&s)[N]) {
    out_.literal(s);
  }
  void text(std::string_view s) { out_.string(s); }
  void optional_text(const std::optional<std::string>& s) {
    if (s) text(*s);
    else lit("null");
  }
  void flag(bool b) {
    if (b) lit("true");
    else lit("false");
  }

  template <class T, class F>
  void list(const std::vector<T>& items, F&& item) {
    // An empty list is written as []; otherwise the opening bracket is written with the first
    // item, and commas come before later items.
    if (items.empty()) return lit("[]");
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) lit(",");
      else lit("[");
      item(items[i]);
    }
    lit("]");
  }

  void node(const ScreenNode& n) {
    lit("{\"id\":");
    text(n.id);
    lit(",\"name\":");
    text(n.name);
    lit(",\"file\":");
    text(n.file);
    lit(",\"node_type\":");
    text(n.node_type);
    lit(",\"navigates_to\":");
    list(n.navigates_to, [&](const std::string& s) { text(s); });
    if (n.preview) {
      lit(",\"preview\":");
      preview(*n.preview);
    }
    lit("}");
  }

  void preview(const ScreenPreview& p) {
    lit("{\"has_appbar\":");
    flag(p.has_appbar);
    lit(",\"appbar_title\":");
    optional_text(p.appbar_title);
    lit(",\"has_fab\":");
    flag(p.has_fab);
    lit(",\"has_bottom_nav\":");
    flag(p.has_bottom_nav);
    lit(",\"has_drawer\":");
    flag(p.has_drawer);
    lit(",\"body_type\":");
    optional_text(p.body_type);
    lit(",\"elements\":");
    list(p.elements, [&](const UiElement& e) {
      lit("{\"kind\":");
      text(e.kind);
      lit(",\"label\":");
      optional_text(e.label);
      lit("}");
    });
    lit(",\"bg_color\":");
    optional_text(p.bg_color);
    lit(",\"widget_tree\":");
    // The stored pieces are copied instead of walking p.widget_tree, which may be empty in that
    // case.
    if (node_ < trees_.size() && trees_[node_]) tree_text(*trees_[node_]);
    else list(p.widget_tree, [&](const WidgetNode& w) { widget(w); });
    lit("}");
  }

  // Widgets are most of a graph's text: each is written into room reserved once.
  void widget(const WidgetNode& w) {
    const auto opt = [](const std::optional<std::string>& s) {
      return s ? std::optional<std::string_view>(*s) : std::nullopt;
    };
    std::size_t room = head_room(w.widget, opt(w.label), opt(w.icon));
    for (const auto& [key, value] : w.props) room += prop_room(key, {}, value);
    // The room is reserved once for the head and all props; children are sized and reserved one by
    // one in their own recursive calls.
    char* at = out_.reserve(room);
    put_head_start(at, w.widget, opt(w.label), opt(w.icon));
    for (std::size_t i = 0; i < w.props.size(); ++i) put_prop(at, i, w.props[i].first, {}, w.props[i].second);
    put_literal(at, "],\"children\":[");
    // A leaf closes its props and children lists inside the same reservation; a parent commits
    // first so each child can reserve room for itself.
    if (w.children.empty()) {
      put_literal(at, "]}");
      out_.commit(at);
      return;
    }
    out_.commit(at);
    for (std::size_t i = 0; i < w.children.size(); ++i) {
      if (i) lit(",");
      widget(w.children[i]);
    }
    lit("]}");
  }

  // A tree written from its pieces: between a node and the next in pre-order, the lists of the
  // nodes it leaves are closed.
  void tree_text(const WidgetTreeText& t) {
    // An empty tree is written as [].
    if (t.nodes.empty()) return lit("[]");
    lit("[");
    const std::string_view pieces = t.pieces;
    for (std::size_t i = 0; i < t.nodes.size(); ++i) {
      const WidgetTreeText::Node& n = t.nodes[i];
      // Each piece is expected to end with an open children list, as append_widget_head leaves it.
      // So when the next node is no deeper, the lists of every node from the previous depth down
      // to the new one are closed. Example with depths 0,1,1,0: one "]}" before the third node,
      // then two before the fourth.
      if (i && n.depth <= t.nodes[i - 1].depth) {
        for (int d = t.nodes[i - 1].depth; d >= n.depth; --d) lit("]}");
        lit(",");
      }
      out_.raw(pieces.substr(n.at, n.size));
    }
    // After the last piece, every list still open down to the first node's depth is closed.
    for (int d = t.nodes.back().depth; d >= t.nodes.front().depth; --d) lit("]}");
    lit("]");
  }

  JsonOut out_;
  std::span<const WidgetTreeText* const> trees_;  // by node, where given
  std::size_t node_ = 0;                          // the node being written
};

}  // namespace

void append_widget_head(std::string& out, const WidgetHead& head) {
  // The room is an upper bound; the string is grown by it and then cut back to the bytes actually
  // written.
  std::size_t room = head_room(head.widget, head.label, head.icon);
  for (const WidgetHead::Prop& p : head.props) room += prop_room(p.key, p.prefix, p.value);
  const std::size_t from = out.size();
  out.resize_and_overwrite(from + room, [&](char* buf, std::size_t) {
    char* at = buf + from;
    put_head_start(at, head.widget, head.label, head.icon);
    for (std::size_t i = 0; i < head.props.size(); ++i)
      put_prop(at, i, head.props[i].key, head.props[i].prefix, head.props[i].value);
    put_literal(at, "],\"children\":[");
    return static_cast<std::size_t>(at - buf);
  });
}

std::string write_screen_graph_json(const ScreenGraph& g, std::span<const WidgetTreeText* const> trees) {
  std::string text;
  // Each chunk the writer hands on is appended to one string.
  write_screen_graph_json(g, trees, [&](std::string_view piece) { text += piece; });
  return text;
}

void write_screen_graph_json(const ScreenGraph& g, std::span<const WidgetTreeText* const> trees,
                             const std::function<void(std::string_view)>& sink, std::size_t chunk) {
  Writer w(trees, chunk, sink);
  w.graph(g);
  w.flush();
}

}  // namespace zorv::screengraph
