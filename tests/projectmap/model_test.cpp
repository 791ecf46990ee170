// The map's JSON form, its strict reader and the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "projectmap/map_reader.h"
#include "projectmap/model.h"
#include "support/json_texts.h"
#include "support/temp_dir.h"

namespace zorv::projectmap {
namespace {

using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// The root name holds a quote and the first id a backslash and a tab, so writing must escape them;
// the languages are added ts first while the golden text lists dart first.
ProjectMap sample_map() {
  ProjectMap m;
  m.generated_at = "1700000000";
  m.root_name = "de\"mo";
  m.total_files = 2;
  m.total_loc = 12;
  m.languages = {{"ts", 1}, {"dart", 1}};
  m.layers = {{"ui", 1}, {"other", 1}};
  m.nodes = {
      {"lib\\odd\tname.dart", "odd\tname.dart", "dart", "ui", 10, {{"Home", "widget"}, {"main", "function"}}, {"web/a.ts"}},
      {"web/a.ts", "a.ts", "ts", "other", 2, {}, {}},
  };
  m.edges = {{"lib\\odd\tname.dart", "web/a.ts"}};
  return m;
}

// The golden compact text: no white space, keys in a fixed order, and the map entries sorted by
// key.
constexpr std::string_view kSampleJson =
    R"({"generated_at":"1700000000","root_name":"de\"mo","total_files":2,"total_loc":12,)"
    R"("languages":{"dart":1,"ts":1},"layers":{"other":1,"ui":1},)"
    R"("nodes":[{"id":"lib\\odd\tname.dart","name":"odd\tname.dart","lang":"dart","layer":"ui","loc":10,)"
    R"("symbols":[{"name":"Home","kind":"widget"},{"name":"main","kind":"function"}],"imports":["web/a.ts"]},)"
    R"({"id":"web/a.ts","name":"a.ts","lang":"ts","layer":"other","loc":2,"symbols":[],"imports":[]}],)"
    R"("edges":[{"from":"lib\\odd\tname.dart","to":"web/a.ts"}]})";

// The sample's text with the first `from` replaced by `to`.
std::string replaced(std::string_view from, std::string_view to) {
  std::string s(kSampleJson);
  const auto at = s.find(from);
  // A piece missing from the sample fails the test here; the replace call that follows would then
  // throw.
  EXPECT_NE(at, std::string::npos) << from;
  return s.replace(at, from.size(), to);
}

TEST(ProjectMapJson, GoldenCompactTextAndRoundTrip) {
  const ProjectMap m = sample_map();
  EXPECT_EQ(write_project_map_json(m), kSampleJson);
  // Converting to Json and dumping gives the same text as the file writer, so replies and files
  // agree.
  EXPECT_EQ(Json(m).dump(), kSampleJson);  // the reply and the file agree
  EXPECT_EQ(parse_project_map_json(kSampleJson), m);

  ProjectMap control;
  control.root_name = std::string("a\x01\x1f\b\f\n\r", 7);
  control.generated_at = "0";
  const std::string text = write_project_map_json(control);
  EXPECT_NE(text.find(R"("root_name":"a\u0001\u001f\b\f\n\r")"), std::string::npos) << text;
  EXPECT_EQ(parse_project_map_json(text), control);
}

TEST(ProjectMapJson, StrictReadingRejectsAnythingButAWholeMap) {
  const std::string good(kSampleJson);
  // Each text must read as no map: missing fields, counts that are negative, fractional or one
  // past the largest 64-bit value, text after the document, duplicate keys at any depth, a byte
  // order mark, and a top level that is not an object.
  const std::pair<const char*, std::string> bad[] = {
      {"empty object", "{}"},
      {"not json", "nope"},
      {"empty", ""},
      {"missing edges", replaced(R"(,"edges":[{"from":"lib\\odd\tname.dart","to":"web/a.ts"}])", "")},
      {"missing symbol kind", replaced(R"(,"kind":"widget")", "")},
      {"negative count", replaced(R"("total_loc":12)", R"("total_loc":-12)")},
      {"fractional count", replaced(R"("total_loc":12)", R"("total_loc":12.5)")},
      {"count too big", replaced(R"("total_loc":12)", R"("total_loc":18446744073709551616)")},
      {"negative language count", replaced(R"("dart":1)", R"("dart":-1)")},
      {"number as text", replaced(R"("generated_at":"1700000000")", R"("generated_at":1700000000)")},
      {"trailing text", good + " x"},
      {"second document", good + "{}"},
      {"duplicate key", replaced(R"("total_files":2)", R"("total_files":2,"total_files":2)")},
      {"duplicate nested key", replaced(R"("loc":2)", R"("loc":2,"loc":2)")},
      {"byte order mark", "\xEF\xBB\xBF" + good},
      {"import not text", replaced(R"("imports":["web/a.ts"])", R"("imports":[1])")},
      {"array", "[]"},
  };
  for (const auto& [what, text] : bad) EXPECT_EQ(parse_project_map_json(text), std::nullopt) << what;

  // Extra keys are dropped; white space around the document is fine.
  auto extra = parse_project_map_json(" \n" + replaced(R"("loc":2,)", R"("loc":2,"extra":{"a":[1]},)") + "\r\n\t ");
  ASSERT_TRUE(extra);
  EXPECT_EQ(*extra, sample_map());
}

// The rules as the JSON library applies them, on each kind of place in the map: the one-pass reader
// decides most, the document reader the rest, and a case must read the same through either.
TEST(ProjectMapJson, StrictReadingFollowsTheJsonLibrary) {
  const std::string good(kSampleJson);
  // Every case must be refused by both readers, so the one-pass reader and the document reader
  // stay in step with the library's rules.
  const std::pair<const char*, std::string> bad[] = {
      {"count with exponent", replaced(R"("loc":2)", R"("loc":2e0)")},
      {"count with empty fraction", replaced(R"("loc":2)", R"("loc":2.)")},
      {"count with leading zero", replaced(R"("loc":2)", R"("loc":02)")},
      {"count with plus sign", replaced(R"("loc":2)", R"("loc":+2)")},
      {"count as text", replaced(R"("loc":2)", R"("loc":"2")")},
      {"count null", replaced(R"("total_files":2)", R"("total_files":null)")},
      {"layer count too big", replaced(R"("ui":1)", R"("ui":99999999999999999999)")},
      {"duplicate language", replaced(R"("dart":1)", R"("dart":1,"dart":1)")},
      {"duplicate symbol key", replaced(R"("kind":"widget")", R"("kind":"widget","name":"x")")},
      {"duplicate edge key", replaced(R"("to":"web/a.ts")", R"("to":"web/a.ts","from":"x")")},
      {"duplicate key written with an escape", replaced(R"("total_files":2)", R"("total_files":2,"total_\u0066iles":2)")},
      {"duplicate key inside an extra value", replaced(R"("loc":2,)", R"("loc":2,"extra":{"a":1,"a":2},)")},
      {"extra value with overflowing number", replaced(R"("loc":2,)", R"("loc":2,"extra":[1e400],)")},
      {"extra value not json", replaced(R"("loc":2,)", R"("loc":2,"extra":[1,],)")},
      {"missing edge end", replaced(R"(,"to":"web/a.ts")", "")},
      {"missing node key", replaced(R"("lang":"ts",)", "")},
      {"nodes an object", replaced(R"("nodes":[)", R"("nodes":{"a":)")},
      {"edges null", replaced(R"("edges":[{"from":"lib\\odd\tname.dart","to":"web/a.ts"}])", R"("edges":null)")},
      {"languages a list", replaced(R"({"dart":1,"ts":1})", "[1,1]")},
      {"symbol a text", replaced(R"({"name":"Home","kind":"widget"})", R"("Home")")},
      {"edge a list", replaced(R"({"from":"lib\\odd\tname.dart","to":"web/a.ts"})", R"(["a","b"])")},
      {"trailing comma in list", replaced(R"("imports":["web/a.ts"])", R"("imports":["web/a.ts",])")},
      {"trailing comma in object", replaced(R"("layer":"other",)", R"("layer":"other",,)")},
      {"raw control character", replaced(R"("a.ts")", "\"a\x01.ts\"")},
      {"unknown escape", replaced(R"("a.ts")", R"("a\x.ts")")},
      {"lone high surrogate", replaced(R"("a.ts")", R"("\ud800a.ts")")},
      {"lone low surrogate", replaced(R"("a.ts")", R"("\udc00a.ts")")},
      {"short unicode escape", replaced(R"("a.ts")", R"("\u00e")")},
      {"text not utf-8", replaced(R"("a.ts")", "\"a\xff.ts\"")},
      {"overlong utf-8", replaced(R"("a.ts")", "\"a\xc0\xaf.ts\"")},
      {"byte above 0x7f outside texts", good + "\xc2\xa0"},
      {"comment", "/**/" + good},
      {"unclosed", good.substr(0, good.size() - 1)},
      {"true written in capitals", replaced(R"("loc":2,)", R"("loc":2,"extra":True,)")},
  };
  for (const auto& [what, text] : bad) {
    EXPECT_EQ(read_project_map_document(text), std::nullopt) << what;
    EXPECT_EQ(parse_project_map_json(text), std::nullopt) << what;
  }

  ProjectMap zero_loc = sample_map();
  // "-0" must read as the integer 0, so the expected map has a zero loc.
  zero_loc.nodes[1].loc = 0;
  ProjectMap big_total = sample_map();
  // The largest 64-bit count must be accepted exactly.
  big_total.total_loc = UINT64_MAX;
  ProjectMap escaped = sample_map();
  escaped.nodes[1].id = std::string("web/\xc3\xa9\xf0\x9f\x98\x80\0a.ts", 15);
  const std::pair<const char*, std::pair<std::string, ProjectMap>> accepted[] = {
      {"minus zero is the integer 0", {replaced(R"("loc":2)", R"("loc":-0)"), zero_loc}},
      {"largest count", {replaced(R"("total_loc":12)", R"("total_loc":18446744073709551615)"), big_total}},
      {"key written with an escape", {replaced(R"({"id":"web/a.ts")", R"({"\u0069d":"web/a.ts")"), sample_map()}},
      {"unicode escapes", {replaced(R"({"id":"web/a.ts")", R"({"id":"web/\u00e9\ud83d\ude00\u0000a.ts")"), escaped}},
      {"escaped slash", {replaced(R"("web/a.ts","name")", R"("web\/a.ts","name")"), sample_map()}},
      {"extra keys at every level",
       {replaced(R"("loc":2,)", R"("loc":2,"x":[1.5,-3,true,false,null,{"a":{"a":[]}}],)"), sample_map()}},
      {"white space between all tokens", {Json(sample_map()).dump(2), sample_map()}},
  };
  for (const auto& [what, case_] : accepted) {
    const auto& [text, expected] = case_;
    EXPECT_EQ(read_project_map_document(text), expected) << what;
    EXPECT_EQ(parse_project_map_json(text), expected) << what;
  }
}

// Small damage anywhere in a map: the one-pass reader answers as the document reader does, and the
// outline differs from the whole map only by the imports and edges it leaves out.
TEST(ProjectMapJson, OnePassReaderAgreesWithTheDocumentReaderOnDamagedText) {
  // The compact form and a spread-out one go through the one-pass reader; extra keys send the
  // third to the document reader.
  std::string extras(kSampleJson);
  // The unknown key goes in front of the second node's "loc", which is what sends this base to the
  // document reader.
  extras.insert(extras.find(R"("loc":2,)"), R"("more":{"k":[0,{"":"\u00e9"}]},)");
  const std::pair<std::string, std::string_view> bases[] = {
      {std::string(kSampleJson), "{}[],:\"\\ -0.e\x80"}, {Json(sample_map()).dump(1), ",\""}, {extras, ",\""}};
  std::size_t accepted = 0;
  for (const auto& [good, inserted] : bases) {
    ASSERT_TRUE(read_project_map_document(good)) << good;
    std::vector<std::string> texts;
    // i runs up to the size inclusive so an insertion at the very end is tried too; deletions stop
    // one short because there is no character there.
    for (std::size_t i = 0; i <= good.size(); ++i) {
      if (i < good.size()) texts.push_back(std::string(good).erase(i, 1));
      for (const char c : inserted) texts.push_back(std::string(good).insert(i, 1, c));
    }
    for (const std::string& text : texts) {
      const auto expected = read_project_map_document(text);
      // The whole reading must equal the document reader's answer exactly; the outline need only
      // agree on whether the text is a map.
      ASSERT_EQ(read_project_map(text, MapParts::Whole), expected) << text;
      auto outline = read_project_map(text, MapParts::Outline);
      ASSERT_EQ(outline.has_value(), expected.has_value()) << text;
      if (!expected) continue;
      ++accepted;
      // The outline must equal the whole map with every node's imports and all edges removed.
      ProjectMap without_links = *expected;
      for (MapNode& n : without_links.nodes) n.imports.clear();
      without_links.edges.clear();
      EXPECT_EQ(*outline, without_links) << text;
    }
  }
  // More than 500 damaged texts still read as maps, so the comparison of accepted maps is not
  // empty.
  EXPECT_GT(accepted, 500u);  // white space and harmless changes are among them
}

// Where the two readers once parted: a NUL ends the JSON library's input, so a map followed by a NUL
// and junk read as a map whenever an escape sent the one-pass reader to the library; only white space
// may follow a map, so both refuse it. Numbers the library refuses as out of range are refused
// anywhere, also under a key the map does not name.
TEST(ProjectMapJson, NulAfterTheMapAndNumbersOutOfRange) {
  const std::string good(kSampleJson);
  const std::string escaped = replaced(R"({"id":"web/a.ts")", R"({"\u0069d":"web/a.ts")");
  auto with_extra = [](std::string_view number) {
    return replaced(R"("loc":2,)", "\"loc\":2,\"extra\":[" + std::string(number) + "],");
  };
  // The explicit length 5 keeps the leading NUL in the string.
  const std::string nul_junk("\0junk", 5);
  // Each text must be refused by all three readings: a NUL anywhere after or inside the map, and
  // numbers that leave the double range, whether as a count or inside an extra value.
  const std::pair<const char*, std::string> refused[] = {
      {"NUL and junk after the map", good + nul_junk},
      {"NUL and junk after a map with an escape", escaped + nul_junk},
      {"NUL alone after the map", good + std::string(1, '\0')},
      {"NUL after white space", escaped + std::string(" \n\0", 3)},
      {"NUL inside a text", replaced(R"("a.ts")", std::string("\"a\0.ts\"", 7))},
      {"count out of range", replaced(R"("loc":2)", R"("loc":1e999)")},
      {"count of 400 digits", replaced(R"("loc":2)", "\"loc\":" + std::string(400, '9'))},
      {"extra number out of range", with_extra("-1e999")},
      {"extra number rounding to infinity", with_extra("1.7976931348623159e308")},
      {"extra integer of 400 digits", with_extra(std::string(400, '9'))},
  };
  for (const auto& [what, text] : refused) {
    SCOPED_TRACE(what);
    EXPECT_EQ(read_project_map_document(text), std::nullopt);
    EXPECT_EQ(read_project_map(text, MapParts::Whole), std::nullopt);
    EXPECT_EQ(read_project_map(text, MapParts::Outline), std::nullopt);
  }
  // Numbers inside extra values are fine while they stay within the double range: 1e-999
  // underflows to zero and an integer past 64 bits is accepted, while a count is never given such
  // a value here.
  const std::pair<const char*, std::string> accepted[] = {
      {"largest double", with_extra("1.7976931348623157e308")},
      {"just below the rounding to infinity", with_extra("1.7976931348623158e308")},
      {"underflow to zero", with_extra("1e-999")},
      {"integer beyond 64 bits", with_extra("18446744073709551616")},
      {"zero with a huge exponent", with_extra("0e99999999999999999999")},
      {"308 nines", with_extra(std::string(308, '9'))},
  };
  for (const auto& [what, text] : accepted) {
    SCOPED_TRACE(what);
    EXPECT_EQ(read_project_map_document(text), sample_map());
    EXPECT_EQ(read_project_map(text, MapParts::Whole), sample_map());
  }
}

// Random maps, written compactly or spread out, then damaged with the forms the readers treat
// specially (fixed seed): the one-pass reader answers as the document reader does.
TEST(ProjectMapJson, OnePassReaderAgreesWithTheDocumentReaderOnRandomMaps) {
  // A fixed seed makes any failing text reproducible.
  std::mt19937 rng(4101);
  // The pool holds an empty text, quotes, a backslash, a tab, a control byte and non-ASCII
  // characters, so random names need every kind of escaping.
  const std::vector<std::string> texts = {"", "a", "lib/main.dart", "é", "中", "😀", "\"", "\\", "\t", "\x01", "x y"};
  auto text = [&] { return texts[rng() % texts.size()] + texts[rng() % texts.size()]; };
  // One draw in four is UINT64_MAX or one below it, so the top of the count range is hit often;
  // the rest are below 1000.
  auto count = [&]() -> std::uint64_t { return rng() % 4 == 0 ? UINT64_MAX - rng() % 2 : rng() % 1000; };
  const std::vector<std::string> extra_keys = {"generated_at", "loc", "x", "nodes", "", "name"};
  std::size_t accepted = 0, refused = 0;
  for (int round = 0; round < 3000; ++round) {
    ProjectMap m;
    m.generated_at = text();
    m.root_name = text();
    m.total_files = count();
    m.total_loc = count();
    // Each loop adds 0 to 2 entries; a repeated random name replaces the earlier entry through
    // operator[].
    for (int i = rng() % 3; i > 0; --i) m.languages[text()] = count();
    for (int i = rng() % 3; i > 0; --i) m.layers[text()] = count();
    for (int i = rng() % 3; i > 0; --i) {
      MapNode& n = m.nodes.emplace_back(MapNode{text(), text(), text(), text(), count(), {}, {}});
      for (int k = rng() % 3; k > 0; --k) n.symbols.push_back({text(), text()});
      for (int k = rng() % 3; k > 0; --k) {
        n.imports.push_back(text());
        // Every import is also recorded as an edge from its node.
        m.edges.push_back({n.id, n.imports.back()});
      }
    }
    // Half the maps are written compactly, the others dumped with an indent of 0 to 2.
    std::string json = rng() % 2 ? write_project_map_json(m) : Json(m).dump(static_cast<int>(rng() % 3));
    if (rng() % 3 == 0) {
      // A key the records do not name, holding any value, sends the one-pass reader to the library.
      const std::size_t brace = json.find('{', rng() % json.size());
      if (brace != std::string::npos)
        json.insert(brace + 1, "\"" + extra_keys[rng() % extra_keys.size()] + "\":" +
                                   testing::random_json(rng, extra_keys, 2) + ",");
    }
    // Three texts in four are damaged; the rest stay whole maps.
    if (rng() % 4 != 0) json = testing::mutate_json(std::move(json), rng);
    const auto expected = read_project_map_document(json);
    ASSERT_EQ(read_project_map(json, MapParts::Whole), expected) << ::testing::PrintToString(json);
    ASSERT_EQ(read_project_map(json, MapParts::Outline).has_value(), expected.has_value())
        << ::testing::PrintToString(json);
    // Each text is counted as accepted or refused according to the document reader.
    ++(expected ? accepted : refused);
  }
  // Both answers occur often, so neither side of the comparison goes untested.
  EXPECT_GT(accepted, 500u);
  EXPECT_GT(refused, 500u);
}

TEST(ProjectMapFile, SaveAndLoad) {
  TempDir root;
  // A missing file is no error: the load succeeds and answers no map.
  auto absent = load_project_map(root.path().string());
  ASSERT_TRUE(absent);
  EXPECT_EQ(*absent, std::nullopt);
  ASSERT_TRUE(save_project_map(root.path().string(), sample_map()));
  // The saved file is exactly the golden compact text.
  EXPECT_EQ(testing::read_file(root / ".zorv/project-map.json"), kSampleJson);
  auto loaded = load_project_map(root.path().string());
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(**loaded, sample_map());
  // Only the map file is left behind, no temporary files.
  EXPECT_EQ(std::distance(fs::directory_iterator(root / ".zorv"), fs::directory_iterator()), 1);

  // A file that is valid JSON but not a whole map loads as no map, not as an error.
  write_file(root / ".zorv/project-map.json", "{}");
  auto invalid = load_project_map(root.path().string());
  ASSERT_TRUE(invalid);
  EXPECT_EQ(*invalid, std::nullopt);
}

TEST(ProjectMapFile, SaveRemovesTemporaryFilesLeftByACrash) {
  TempDir root;
  // This build's pattern and the one earlier builds used; another file's and a live writer's stay.
  write_file(root / ".zorv/.project-map.json.tmp-Q7w8E9", std::string(1 << 20, 'x'));
  write_file(root / ".zorv/.project-map.json.31337.12.tmp", std::string(1 << 20, 'x'));
  write_file(root / ".zorv/.screen-graph.json.tmp-Q7w8E9", "other target");
  // Saving removes both leftover temporary files of the map but keeps the one belonging to the
  // screen graph.
  ASSERT_TRUE(save_project_map(root.path().string(), sample_map()));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root / ".zorv")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".screen-graph.json.tmp-Q7w8E9", "project-map.json"}));
}

TEST(ProjectMapFile, AMapLinkedOutOfTheProjectReadsAsNone) {
  TempDir elsewhere;
  TempDir root;
  ASSERT_TRUE(save_project_map(elsewhere.path().string(), sample_map()));
  fs::create_directories(root / ".zorv");
  // The map file is a link to another project's valid map, yet the load answers no map rather than
  // following it.
  fs::create_symlink(elsewhere / ".zorv/project-map.json", root / ".zorv/project-map.json");
  auto loaded = load_project_map(root.path().string());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, std::nullopt);
}

TEST(ProjectMapFile, UnreadableOrNonUtf8FileIsAnError) {
  TempDir root;
  // A root name that is not UTF-8 makes the load fail with that message, unlike "{}", which loads
  // as no map.
  write_file(root / ".zorv/project-map.json", std::string("{\"root_name\":\"\xff\"}"));
  auto r = load_project_map(root.path().string());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), AppError::message("stream did not contain valid UTF-8"));

  TempDir dir;
  // A directory where the map file should be fails the load with the operating system's "Is a
  // directory" text.
  fs::create_directories(dir / ".zorv/project-map.json");
  r = load_project_map(dir.path().string());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("Is a directory"), std::string::npos) << r.error().text;
}

TEST(ProjectMapFile, RefusesToWriteThroughLinks) {
  TempDir elsewhere;
  TempDir root;
  // With .zorv a link to another directory, saving fails as "is a link" and writes nothing there.
  fs::create_directory_symlink(elsewhere.path(), root / ".zorv");
  auto saved = save_project_map(root.path().string(), sample_map());
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().text.find("is a link"), std::string::npos) << saved.error().text;
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));

  TempDir root2;
  fs::create_directories(root2 / ".zorv");
  write_file(elsewhere / "victim.json", "keep");
  // With the map file a link to another file, saving fails and that file keeps its content.
  fs::create_symlink(elsewhere / "victim.json", root2 / ".zorv/project-map.json");
  saved = save_project_map(root2.path().string(), sample_map());
  ASSERT_FALSE(saved);
  EXPECT_EQ(testing::read_file(elsewhere / "victim.json"), "keep");

  TempDir root3;
  // With .zorv a plain file, saving fails with the operating system's not-a-directory error.
  write_file(root3 / ".zorv", "a file");
  saved = save_project_map(root3.path().string(), sample_map());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), AppError::message("Not a directory (os error 20)"));
}

}  // namespace
}  // namespace zorv::projectmap
