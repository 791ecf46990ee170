// The strict reading of a stored graph in one pass over its text, without a JSON document between.
#include <array>
#include <cstdint>
#include <vector>

#include "base/json_record_reader.h"
#include "screengraph/model.h"

namespace zorv::screengraph {

namespace {

// The position of each key is the field index passed to the callback and used by bit(), so
// reordering a list changes which case reads which key.
constexpr std::array<std::string_view, 7> kGraphKeys = {"generated_at",  "root_name",    "total_screens", "total_dialogs",
                                                        "total_sheets",  "nodes",        "edges"};
constexpr std::array<std::string_view, 6> kNodeKeys = {"id", "name", "file", "node_type", "navigates_to", "preview"};
constexpr std::array<std::string_view, 9> kPreviewKeys = {"has_appbar", "appbar_title", "has_fab",
                                                          "has_bottom_nav", "has_drawer", "body_type",
                                                          "elements",   "bg_color",     "widget_tree"};
constexpr std::array<std::string_view, 2> kElementKeys = {"kind", "label"};
constexpr std::array<std::string_view, 5> kWidgetKeys = {"widget", "label", "icon", "props", "children"};
constexpr std::array<std::string_view, 2> kEdgeKeys = {"from", "to"};

// Turns a field index into its bit in the mask given to record(), which marks the keys that may be
// left out.
constexpr std::uint32_t bit(int field) { return 1u << field; }

class GraphReader : JsonRecordReader {
 public:
  // keep false: the text is only checked, each list reusing one element and no string copied.
  GraphReader(std::string_view text, bool keep)
      : JsonRecordReader(text, JsonCursor::Strings::DecodeAll, UnknownKeys::Skip), text_(text), keep_(keep) {}

  // While checking, where each preview's widget_tree member stands: its key, value and one comma
  // beside it, so that cutting them all leaves a valid document.
  void note_tree_members(std::vector<TextSpan>& cuts) { cuts_ = &cuts; }
  // While checking, the value of the widget_tree of the first node named `name`.
  void look_for(const std::string& name) { wanted_ = &name; }
  // Set only when a node with the wanted name was read.
  const std::optional<WidgetTreeLookup>& found() const { return found_; }

  // Only after the top-level record reads as Ok does finish() run, and its answer is returned; any
  // earlier failure is returned as it was read.
  JsonScan read(ScreenGraph& g) {
    JsonScan r = record(kGraphKeys, 0, [&](int field) {
      switch (field) {
        case 0: return str(g.generated_at);
        case 1: return str(g.root_name);
        case 2: return count(g.total_screens);
        case 3: return count(g.total_dialogs);
        case 4: return count(g.total_sheets);
        case 5: return array([&] { return node(next(g.nodes)); });
        default: return array([&] { return edge(next(g.edges)); });
      }
    });
    return ok(r) ? finish() : r;
  }

 private:
  std::string_view text_;
  bool keep_;
  std::vector<TextSpan>* cuts_ = nullptr;
  const std::string* wanted_ = nullptr;
  // Reset at the start of each node so that a node without a preview or tree never reports the
  // span of an earlier node.
  std::optional<TextSpan> tree_;  // the current node's widget_tree value
  std::optional<WidgetTreeLookup> found_;

  // Pointers are taken from the same text that text_ views.
  std::size_t offset(const char* at) const { return static_cast<std::size_t>(at - text_.data()); }

  // The member from `key` to `end` with the comma before it, or else the one after it: only white
  // space can stand between a member and its separator.
  TextSpan member_cut(const char* key, const char* end) const {
    const char* before = key;
    while (before != text_.data() && is_ws(before[-1])) --before;
    // Example: for ,"widget_tree":[] closing a preview, the cut runs from that comma to the end of
    // the array. A tree member that comes first loses the comma after it instead.
    if (before != text_.data() && before[-1] == ',') return {offset(before - 1), offset(end)};
    const char* after = end;
    const char* stop = text_.data() + text_.size();
    while (after != stop && is_ws(*after)) ++after;
    return {offset(key), after != stop && *after == ',' ? offset(after + 1) : offset(end)};
  }
  static bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  template <class List>
  typename List::value_type& next(List& list) {
    // When only checking, the list is cleared first, so it never holds more than one element
    // however long the array is.
    if (!keep_) list.clear();
    return list.emplace_back();
  }
  JsonScan str(std::string& out) { return keep_ ? text(out) : skip_text(); }

  // A text or null; a key left out reads as null too (the record allows it).
  JsonScan optional_text(std::optional<std::string>& out) {
    if (null()) {
      out.reset();
      return JsonScan::Ok;
    }
    return str(out.emplace());
  }

  JsonScan node(ScreenNode& n) {
    tree_.reset();
    const JsonScan r = record(kNodeKeys, bit(5), [&](int field) {
      switch (field) {
        case 0: return str(n.id);
        // While a name is being looked for, the name is copied even when checking, so it can be
        // compared below.
        case 1: return wanted_ ? text(n.name) : str(n.name);
        case 2: return str(n.file);
        case 3: return str(n.node_type);
        case 4: return array([&] { return str(next(n.navigates_to)); });
        default:
          if (null()) {
            n.preview.reset();
            return JsonScan::Ok;
          }
          return preview(n.preview.emplace());
      }
    });
    // The first node with a matching name wins; its span may be empty when it has no tree.
    if (ok(r) && wanted_ && !found_ && n.name == *wanted_) found_ = WidgetTreeLookup{tree_};
    return r;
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
        case 6: return array([&] { return element(next(p.elements)); });
        case 7: return optional_text(p.bg_color);
        default: {
          // key_at_ points at the member's key. The value's start is taken after skipping white
          // space, so the span holds only the array.
          const char* key = key_at_;
          cur_.skip_ws();
          const char* value = cur_.position();
          const JsonScan r = array([&] { return widget(next(p.widget_tree)); });
          // Spans are pushed in reading order, which is text order, so the cuts never overlap and
          // come in ascending order.
          if (ok(r) && cuts_) cuts_->push_back(member_cut(key, cur_.position()));
          if (ok(r) && wanted_) tree_ = TextSpan{offset(value), offset(cur_.position())};
          return r;
        }
      }
    });
  }

  JsonScan element(UiElement& e) {
    return record(kElementKeys, bit(1), [&](int field) { return field == 0 ? str(e.kind) : optional_text(e.label); });
  }

  JsonScan widget(WidgetNode& w) {
    return record(kWidgetKeys, bit(1) | bit(2), [&](int field) {
      switch (field) {
        case 0: return str(w.widget);
        case 1: return optional_text(w.label);
        case 2: return optional_text(w.icon);
        case 3: return array([&] { return prop(next(w.props)); });
        default: return array([&] { return widget(next(w.children)); });
      }
    });
  }

  // A pair is an array of exactly two texts, key first.
  JsonScan prop(std::pair<std::string, std::string>& p) {
    // n counts the items: a third item fails at once, and fewer than two fail after the array
    // closes.
    int n = 0;
    JsonScan r = array([&] {
      if (++n > 2) return JsonScan::Invalid;
      return str(n == 1 ? p.first : p.second);
    });
    if (!ok(r)) return r;
    return n == 2 ? JsonScan::Ok : JsonScan::Invalid;
  }

  JsonScan edge(ScreenEdge& e) {
    return record(kEdgeKeys, 0, [&](int field) { return str(field == 0 ? e.from : e.to); });
  }
};

}  // namespace

std::optional<ScreenGraph> parse_screen_graph_json(std::string_view text) {
  ScreenGraph g;
  // Every string is copied into g.
  if (GraphReader(text, true).read(g) != JsonScan::Ok) return std::nullopt;
  return g;
}

bool is_screen_graph_json(std::string_view text) {
  // The graph read into scratch holds at most one element per list and no strings; only the result
  // is used.
  ScreenGraph scratch;
  return GraphReader(text, false).read(scratch) == JsonScan::Ok;
}

std::optional<std::string> screen_graph_json_without_trees(std::string_view text) {
  std::vector<TextSpan> cuts;
  GraphReader reader(text, false);
  reader.note_tree_members(cuts);
  ScreenGraph scratch;
  if (reader.read(scratch) != JsonScan::Ok) return std::nullopt;
  // The exact size of the result, so out grows once. For example, a 100-byte text with cuts of 20
  // and 30 bytes reserves 50.
  std::size_t kept = text.size();
  for (const TextSpan& c : cuts) kept -= c.end - c.begin;
  std::string out;
  out.reserve(kept);
  std::size_t from = 0;
  for (const TextSpan& c : cuts) {
    // Copies the text between the previous cut and this one.
    out.append(text.substr(from, c.begin - from));
    from = c.end;
  }
  out.append(text.substr(from));
  return out;
}

std::optional<WidgetTreeLookup> find_widget_tree_json(std::string_view text, const std::string& name) {
  GraphReader reader(text, false);
  reader.look_for(name);
  ScreenGraph scratch;
  if (reader.read(scratch) != JsonScan::Ok) return std::nullopt;
  // A graph that reads but has no node of that name gives an empty span with false.
  return reader.found() ? reader.found() : WidgetTreeLookup{std::nullopt, false};
}

}  // namespace zorv::screengraph
