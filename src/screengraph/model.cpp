#include "screengraph/model.h"

#include "base/json_write.h"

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

// The writer appends to one string; each record is written as its to_json above dumps it.
class Writer {
 public:
  std::string take() { return std::move(out_); }

  void graph(const ScreenGraph& g) {
    out_ += "{\"generated_at\":";
    text(g.generated_at);
    out_ += ",\"root_name\":";
    text(g.root_name);
    out_ += ",\"total_screens\":";
    out_ += std::to_string(g.total_screens);
    out_ += ",\"total_dialogs\":";
    out_ += std::to_string(g.total_dialogs);
    out_ += ",\"total_sheets\":";
    out_ += std::to_string(g.total_sheets);
    out_ += ",\"nodes\":";
    list(g.nodes, [&](const ScreenNode& n) { node(n); });
    out_ += ",\"edges\":";
    list(g.edges, [&](const ScreenEdge& e) {
      out_ += "{\"from\":";
      text(e.from);
      out_ += ",\"to\":";
      text(e.to);
      out_ += '}';
    });
    out_ += '}';
  }

 private:
  void text(std::string_view s) { append_json_string(out_, s); }
  void optional_text(const std::optional<std::string>& s) {
    if (s) text(*s);
    else out_ += "null";
  }
  void flag(bool b) { out_ += b ? "true" : "false"; }

  template <class T, class F>
  void list(const std::vector<T>& items, F&& item) {
    out_ += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) out_ += ',';
      item(items[i]);
    }
    out_ += ']';
  }

  void node(const ScreenNode& n) {
    out_ += "{\"id\":";
    text(n.id);
    out_ += ",\"name\":";
    text(n.name);
    out_ += ",\"file\":";
    text(n.file);
    out_ += ",\"node_type\":";
    text(n.node_type);
    out_ += ",\"navigates_to\":";
    list(n.navigates_to, [&](const std::string& s) { text(s); });
    if (n.preview) {
      out_ += ",\"preview\":";
      preview(*n.preview);
    }
    out_ += '}';
  }

  void preview(const ScreenPreview& p) {
    out_ += "{\"has_appbar\":";
    flag(p.has_appbar);
    out_ += ",\"appbar_title\":";
    optional_text(p.appbar_title);
    out_ += ",\"has_fab\":";
    flag(p.has_fab);
    out_ += ",\"has_bottom_nav\":";
    flag(p.has_bottom_nav);
    out_ += ",\"has_drawer\":";
    flag(p.has_drawer);
    out_ += ",\"body_type\":";
    optional_text(p.body_type);
    out_ += ",\"elements\":";
    list(p.elements, [&](const UiElement& e) {
      out_ += "{\"kind\":";
      text(e.kind);
      out_ += ",\"label\":";
      optional_text(e.label);
      out_ += '}';
    });
    out_ += ",\"bg_color\":";
    optional_text(p.bg_color);
    out_ += ",\"widget_tree\":";
    list(p.widget_tree, [&](const WidgetNode& w) { widget(w); });
    out_ += '}';
  }

  void widget(const WidgetNode& w) {
    out_ += "{\"widget\":";
    text(w.widget);
    out_ += ",\"label\":";
    optional_text(w.label);
    out_ += ",\"icon\":";
    optional_text(w.icon);
    out_ += ",\"props\":";
    list(w.props, [&](const std::pair<std::string, std::string>& p) {
      out_ += '[';
      text(p.first);
      out_ += ',';
      text(p.second);
      out_ += ']';
    });
    out_ += ",\"children\":";
    list(w.children, [&](const WidgetNode& c) { widget(c); });
    out_ += '}';
  }

  std::string out_;
};

}  // namespace

std::string write_screen_graph_json(const ScreenGraph& g) {
  Writer w;
  w.graph(g);
  return w.take();
}

}  // namespace zorv::screengraph
