// The strict reading of a stored graph in one pass over its text, without a JSON document between.
#include <array>
#include <cstdint>

#include "base/json_record_reader.h"
#include "screengraph/model.h"

namespace zorv::screengraph {

namespace {

constexpr std::array<std::string_view, 7> kGraphKeys = {"generated_at",  "root_name",    "total_screens", "total_dialogs",
                                                        "total_sheets",  "nodes",        "edges"};
constexpr std::array<std::string_view, 6> kNodeKeys = {"id", "name", "file", "node_type", "navigates_to", "preview"};
constexpr std::array<std::string_view, 9> kPreviewKeys = {"has_appbar", "appbar_title", "has_fab",
                                                          "has_bottom_nav", "has_drawer", "body_type",
                                                          "elements",   "bg_color",     "widget_tree"};
constexpr std::array<std::string_view, 2> kElementKeys = {"kind", "label"};
constexpr std::array<std::string_view, 5> kWidgetKeys = {"widget", "label", "icon", "props", "children"};
constexpr std::array<std::string_view, 2> kEdgeKeys = {"from", "to"};

constexpr std::uint32_t bit(int field) { return 1u << field; }

class GraphReader : JsonRecordReader {
 public:
  explicit GraphReader(std::string_view text)
      : JsonRecordReader(text, JsonCursor::Strings::DecodeAll, UnknownKeys::Skip) {}

  JsonScan read(ScreenGraph& g) {
    JsonScan r = record(kGraphKeys, 0, [&](int field) {
      switch (field) {
        case 0: return text(g.generated_at);
        case 1: return text(g.root_name);
        case 2: return count(g.total_screens);
        case 3: return count(g.total_dialogs);
        case 4: return count(g.total_sheets);
        case 5: return array([&] { return node(g.nodes.emplace_back()); });
        default: return array([&] { return edge(g.edges.emplace_back()); });
      }
    });
    return ok(r) ? finish() : r;
  }

 private:
  // A text or null; a key left out reads as null too (the record allows it).
  JsonScan optional_text(std::optional<std::string>& out) {
    if (null()) {
      out.reset();
      return JsonScan::Ok;
    }
    return text(out.emplace());
  }

  JsonScan node(ScreenNode& n) {
    return record(kNodeKeys, bit(5), [&](int field) {
      switch (field) {
        case 0: return text(n.id);
        case 1: return text(n.name);
        case 2: return text(n.file);
        case 3: return text(n.node_type);
        case 4: return array([&] { return text(n.navigates_to.emplace_back()); });
        default:
          if (null()) {
            n.preview.reset();
            return JsonScan::Ok;
          }
          return preview(n.preview.emplace());
      }
    });
  }

  JsonScan preview(ScreenPreview& p) {
    return record(kPreviewKeys, bit(1) | bit(5) | bit(7), [&](int field) {
      switch (field) {
        case 0: return boolean(p.has_appbar);
        case 1: return optional_text(p.appbar_title);
        case 2: return boolean(p.has_fab);
        case 3: return boolean(p.has_bottom_nav);
        case 4: return boolean(p.has_drawer);
        case 5: return optional_text(p.body_type);
        case 6: return array([&] { return element(p.elements.emplace_back()); });
        case 7: return optional_text(p.bg_color);
        default: return array([&] { return widget(p.widget_tree.emplace_back()); });
      }
    });
  }

  JsonScan element(UiElement& e) {
    return record(kElementKeys, bit(1), [&](int field) { return field == 0 ? text(e.kind) : optional_text(e.label); });
  }

  JsonScan widget(WidgetNode& w) {
    return record(kWidgetKeys, bit(1) | bit(2), [&](int field) {
      switch (field) {
        case 0: return text(w.widget);
        case 1: return optional_text(w.label);
        case 2: return optional_text(w.icon);
        case 3: return array([&] { return prop(w.props.emplace_back()); });
        default: return array([&] { return widget(w.children.emplace_back()); });
      }
    });
  }

  // A pair is an array of exactly two texts, key first.
  JsonScan prop(std::pair<std::string, std::string>& p) {
    int n = 0;
    JsonScan r = array([&] {
      if (++n > 2) return JsonScan::Invalid;
      return text(n == 1 ? p.first : p.second);
    });
    if (!ok(r)) return r;
    return n == 2 ? JsonScan::Ok : JsonScan::Invalid;
  }

  JsonScan edge(ScreenEdge& e) {
    return record(kEdgeKeys, 0, [&](int field) { return text(field == 0 ? e.from : e.to); });
  }
};

}  // namespace

std::optional<ScreenGraph> parse_screen_graph_json(std::string_view text) {
  ScreenGraph g;
  if (GraphReader(text).read(g) != JsonScan::Ok) return std::nullopt;
  return g;
}

}  // namespace zorv::screengraph
