// The graph's JSON form: the compact writer, the reply's form and the strict reader.
#include <gtest/gtest.h>

#include <functional>

#include "screengraph/model.h"

namespace zorv::screengraph {
namespace {

// Gathers the awkward cases for the writer: a label with double quotes, a root name with a tab,
// and non-ASCII ids and paths. It also has optionals both set and empty, a props value ending in a
// comma and a space, and a node with no preview at all.
ScreenGraph sample_graph() {
  // WidgetNode fields go in the order widget, label, icon, props, children, the same order the
  // golden text writes them.
  WidgetNode text{"Text", "Hi \"you\"", std::nullopt, {}, {}};
  WidgetNode icon{"Icon", std::nullopt, "add", {{"color", "Colors.red, "}}, {}};
  WidgetNode root{"Scaffold", std::nullopt, std::nullopt, {}, {text, icon}};
  ScreenPreview preview;
  preview.has_appbar = true;
  preview.appbar_title = "Home";
  preview.has_drawer = true;
  preview.body_type = "Column";
  preview.elements = {{"text", "Hi"}, {"icon", std::nullopt}};
  preview.bg_color = "#ffffff";
  preview.widget_tree = {root};
  ScreenGraph g;
  g.generated_at = "2024-06-11T08:30:00.5+00:00";
  g.root_name = "my\tapp";
  g.total_screens = 1;
  g.total_dialogs = 1;
  // Node fields are id, name, file, node_type, navigates_to and preview. The dialog's empty
  // preview is left out of the text entirely, not written as null.
  g.nodes = {{"HomeScreen", "HomeScreen", "lib/home_screen.dart", "screen", {"ÜberDialog"}, preview},
             {"ÜberDialog", "ÜberDialog", "lib/dialogs/über.dart", "dialog", {}, std::nullopt}};
  g.edges = {{"HomeScreen", "ÜberDialog"}};
  return g;
}

// The golden compact text has no spaces and a fixed key order, and total_sheets appears as 0
// though never set. Empty labels and icons are written as null, the tab becomes \t, and non-ASCII
// text stays as raw UTF-8.
constexpr std::string_view kSampleJson =
    R"({"generated_at":"2024-06-11T08:30:00.5+00:00","root_name":"my\tapp","total_screens":1,"total_dialogs":1,)"
    R"("total_sheets":0,"nodes":[{"id":"HomeScreen","name":"HomeScreen","file":"lib/home_screen.dart",)"
    R"("node_type":"screen","navigates_to":["ÜberDialog"],"preview":{"has_appbar":true,"appbar_title":"Home",)"
    R"("has_fab":false,"has_bottom_nav":false,"has_drawer":true,"body_type":"Column","elements":[{"kind":"text",)"
    R"("label":"Hi"},{"kind":"icon","label":null}],"bg_color":"#ffffff","widget_tree":[{"widget":"Scaffold",)"
    R"("label":null,"icon":null,"props":[],"children":[{"widget":"Text","label":"Hi \"you\"","icon":null,)"
    R"("props":[],"children":[]},{"widget":"Icon","label":null,"icon":"add","props":[["color","Colors.red, "]],)"
    R"("children":[]}]}]}},{"id":"ÜberDialog","name":"ÜberDialog","file":"lib/dialogs/über.dart",)"
    R"("node_type":"dialog","navigates_to":[]}],"edges":[{"from":"HomeScreen","to":"ÜberDialog"}]})";

// Three routes must agree byte for byte: the direct writer, conversion to Json and a dump, and
// reading the text back to an equal graph. A default graph writes every top-level member with
// empty or zero values.
TEST(ScreenGraphJson, GoldenCompactTextEqualsTheReplyAndReadsBack) {
  const ScreenGraph g = sample_graph();
  EXPECT_EQ(write_screen_graph_json(g), kSampleJson);
  // Json keeps members in insertion order, as this dump matching a text with unsorted keys shows.
  EXPECT_EQ(Json(g).dump(), kSampleJson);
  EXPECT_EQ(parse_screen_graph_json(kSampleJson), g);
  EXPECT_EQ(write_screen_graph_json(ScreenGraph{}),
            R"({"generated_at":"","root_name":"","total_screens":0,"total_dialogs":0,"total_sheets":0,)"
            R"("nodes":[],"edges":[]})");
}

TEST(ScreenGraphJson, StreamedTextIsTheSameText) {
  const ScreenGraph g = sample_graph();
  // Chunk sizes run from one byte to far more than the text. The joined pieces must equal the
  // golden text, any chunk shorter than the text must produce more than one piece, and the empty
  // braces pass no per-node tree texts.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{1} << 20}) {
    SCOPED_TRACE(chunk);
    std::string streamed;
    std::size_t pieces = 0;
    write_screen_graph_json(g, {}, [&](std::string_view piece) {
      streamed += piece;
      ++pieces;
    }, chunk);
    EXPECT_EQ(streamed, kSampleJson);
    if (chunk < kSampleJson.size()) {
      EXPECT_GT(pieces, 1u);
    }
  }
}

// The sample as a document, changed by `edit`, as text.
std::string edited(const std::function<void(Json&)>& edit) {
  // Edits go through a parsed copy, so the result is compact and keeps the golden key order except
  // where edit changes it.
  Json j = Json::parse(kSampleJson);
  edit(j);
  return j.dump();
}

// The first object (depth first) holding `key`.
Json* holder_of(Json& j, std::string_view key) {
  // An object is tested before its members, which are visited in stored order, so for "widget" the
  // holder is the Scaffold root rather than one of its children.
  if (j.is_object() && j.contains(key)) return &j;
  if (j.is_structured())
    for (Json& v : j)
      if (Json* found = holder_of(v, key)) return found;
  return nullptr;
}

// Every required key, removed at its first holder, makes the whole file unreadable. The optional
// ones (preview, appbar_title, body_type, bg_color, label, icon) are absent from this list and
// covered by the next test.
TEST(ScreenGraphJson, EveryRequiredFieldMustBeThere) {
  for (const char* key : {"generated_at", "root_name", "total_screens", "total_dialogs", "total_sheets", "nodes",
                          "edges", "id", "name", "file", "node_type", "navigates_to", "has_appbar", "has_fab",
                          "has_bottom_nav", "has_drawer", "elements", "widget_tree", "kind", "widget", "props",
                          "children", "from", "to"}) {
    SCOPED_TRACE(key);
    const std::string text = edited([&](Json& j) {
      Json* holder = holder_of(j, key);
      ASSERT_NE(holder, nullptr);
      holder->erase(key);
    });
    EXPECT_EQ(parse_screen_graph_json(text), std::nullopt);
  }
}

// Each case edits the golden text and states how the graph read back should differ. An absent or
// null optional reads as empty, and unknown or reordered keys change nothing.
TEST(ScreenGraphJson, OptionalFieldsMayBeAbsentOrNullAndComeBackAsTheWriterPutsThem) {
  const struct {
    const char* name;
    std::function<void(Json&)> edit;
    std::function<void(ScreenGraph&)> expect;
  } cases[] = {
      {"preview null", [](Json& j) { j["nodes"][0]["preview"] = nullptr; },
       [](ScreenGraph& g) { g.nodes[0].preview.reset(); }},
      {"appbar_title missing", [](Json& j) { j["nodes"][0]["preview"].erase("appbar_title"); },
       [](ScreenGraph& g) { g.nodes[0].preview->appbar_title.reset(); }},
      {"body_type and bg_color missing",
       [](Json& j) {
         j["nodes"][0]["preview"].erase("body_type");
         j["nodes"][0]["preview"].erase("bg_color");
       },
       [](ScreenGraph& g) {
         g.nodes[0].preview->body_type.reset();
         g.nodes[0].preview->bg_color.reset();
       }},
      {"element and widget labels missing",
       [](Json& j) {
         j["nodes"][0]["preview"]["elements"][0].erase("label");
         j["nodes"][0]["preview"]["widget_tree"][0]["children"][0].erase("label");
         j["nodes"][0]["preview"]["widget_tree"][0]["children"][1].erase("icon");
       },
       [](ScreenGraph& g) {
         g.nodes[0].preview->elements[0].label.reset();
         g.nodes[0].preview->widget_tree[0].children[0].label.reset();
         g.nodes[0].preview->widget_tree[0].children[1].icon.reset();
       }},
      {"extra keys anywhere are dropped",
       [](Json& j) {
         j["version"] = 2;
         j["nodes"][0]["x"] = Json::parse(R"({"deep":[1,{"a":null}],"b":-1.5e3})");
         j["edges"][0]["weight"] = true;
       },
       [](ScreenGraph&) {}},
      {"keys in reverse order",
       [](Json& j) {
         // Members are copied out first so the top-level object can be rebuilt in reverse. Because
         // Json keeps insertion order, the text really has edges first and generated_at last.
         std::vector<std::pair<std::string, Json>> members;
         for (auto& [k, v] : j.items()) members.emplace_back(k, v);
         Json reversed = Json::object();
         for (auto it = members.rbegin(); it != members.rend(); ++it) reversed[it->first] = it->second;
         j = std::move(reversed);
       },
       [](ScreenGraph&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = parse_screen_graph_json(edited(c.edit));
    ASSERT_TRUE(read.has_value());
    ScreenGraph want = sample_graph();
    c.expect(want);
    EXPECT_EQ(*read, want);
  }
}

// Each bad text differs from the golden one by a single edit and must read as no graph, and the
// checks after the loop mark the accepted side of the same edges.
TEST(ScreenGraphJson, AnythingElseIsNoGraph) {
  const std::string good(kSampleJson);
  const auto replaced = [&](std::string_view from, std::string_view to) {
    std::string s = good;
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  const std::pair<const char*, std::string> bad[] = {
      {"empty", ""},
      {"array", "[]"},
      {"trailing text", good + " x"},
      {"second document", good + "{}"},
      {"byte order mark", "\xEF\xBB\xBF" + good},
      {"duplicate top-level key", replaced(R"("total_sheets":0)", R"("total_sheets":0,"total_sheets":0)")},
      {"duplicate widget key", replaced(R"("widget":"Text")", R"("widget":"Text","widget":"Text")")},
      {"duplicate key spelled with an escape", replaced(R"("widget":"Text")", R"("widget":"Text","widg\u0065t":"Text")")},
      {"duplicate unknown key", replaced(R"("total_sheets":0)", R"("total_sheets":0,"x":1,"x":1)")},
      {"duplicate key inside an unknown value", replaced(R"("total_sheets":0)", R"("total_sheets":0,"x":{"a":1,"a":2})")},
      {"props pair of three", replaced(R"(["color","Colors.red, "])", R"(["color","Colors.red, ","x"])")},
      {"props pair of one", replaced(R"(["color","Colors.red, "])", R"(["color"])")},
      {"props pair with a number", replaced(R"(["color","Colors.red, "])", R"(["color",1])")},
      {"props pair as an object", replaced(R"(["color","Colors.red, "])", R"({"color":"x"})")},
      {"negative total", replaced(R"("total_sheets":0)", R"("total_sheets":-1)")},
      {"fractional total", replaced(R"("total_sheets":0)", R"("total_sheets":0.5)")},
      {"total too big", replaced(R"("total_sheets":0)", R"("total_sheets":18446744073709551616)")},
      {"flag as a number", replaced(R"("has_fab":false)", R"("has_fab":0)")},
      {"label as a number", replaced(R"("label":"Hi")", R"("label":1)")},
      {"preview as a list", replaced(R"("preview":{)", R"("preview":[],"p":{)")},
      {"edge end null", replaced(R"("to":"ÜberDialog")", R"("to":null)")},
      {"lone surrogate escape", replaced(R"("root_name":"my\tapp")", R"("root_name":"\udc00")")},
      {"unknown value not JSON", replaced(R"("total_sheets":0)", R"("total_sheets":0,"x":tru)")},
      {"nesting past the limit", replaced(R"("total_sheets":0)", "\"total_sheets\":0,\"x\":" + std::string(300, '[') +
                                                                     std::string(300, ']'))},
  };
  for (const auto& [name, text] : bad) {
    SCOPED_TRACE(name);
    EXPECT_EQ(parse_screen_graph_json(text), std::nullopt);
  }
  // Trailing white space is allowed, an escaped key spelling reads as the plain key, and -0 counts
  // as a total. Two hundred nested brackets stay within the limit, so the limit lies between those
  // two depths.
  EXPECT_TRUE(parse_screen_graph_json(good + " \n\t\r"));
  EXPECT_TRUE(parse_screen_graph_json(replaced(R"("total_sheets":0)", R"("total_sh\u0065ets":0)")));
  EXPECT_TRUE(parse_screen_graph_json(
      replaced(R"("total_sheets":0)", "\"total_sheets\":-0,\"x\":" + std::string(200, '[') + std::string(200, ']'))));
}

// The sample with `root_name` given as this JSON text.
std::string replaced_root(std::string_view json_text) {
  // Swaps the root_name member for the given text, which may be any JSON, valid or not.
  std::string s(kSampleJson);
  const std::string_view from = R"("root_name":"my\tapp")";
  return s.replace(s.find(from), from.size(), "\"root_name\":" + std::string(json_text));
}

TEST(ScreenGraphJson, EscapedTextsReadAsTheJsonLibraryReadsThem) {
  for (const char* escaped : {R"("\u00e9t\u00C9")", R"("\ud83d\ude00")", R"("a\u0000b")", R"("\/\b\f\n\r\t\"\\")",
                              R"("\ud83d")", R"("\ud83dx")", R"("\ud83d\u0041")", R"("\u12")", R"("\u12G4")",
                              R"("\x")", "\"\xC3\x28\"", "\"tab\there\""}) {
    SCOPED_TRACE(escaped);
    const std::string text = replaced_root(escaped);
    const Json lib = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    const auto read = parse_screen_graph_json(text);
    // Each reader must accept exactly when the other does, and when both accept, the decoded root
    // names must match.
    ASSERT_EQ(read.has_value(), !lib.is_discarded());
    if (read) {
      EXPECT_EQ(read->root_name, lib["root_name"].get<std::string>());
    }
  }
}

}  // namespace
}  // namespace zorv::screengraph
