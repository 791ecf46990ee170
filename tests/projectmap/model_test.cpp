// The map's JSON form, its strict reader and the file.
#include <gtest/gtest.h>

#include "projectmap/model.h"
#include "support/temp_dir.h"

namespace zorv::projectmap {
namespace {

using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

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

constexpr std::string_view kSampleJson =
    R"({"generated_at":"1700000000","root_name":"de\"mo","total_files":2,"total_loc":12,)"
    R"("languages":{"dart":1,"ts":1},"layers":{"other":1,"ui":1},)"
    R"("nodes":[{"id":"lib\\odd\tname.dart","name":"odd\tname.dart","lang":"dart","layer":"ui","loc":10,)"
    R"("symbols":[{"name":"Home","kind":"widget"},{"name":"main","kind":"function"}],"imports":["web/a.ts"]},)"
    R"({"id":"web/a.ts","name":"a.ts","lang":"ts","layer":"other","loc":2,"symbols":[],"imports":[]}],)"
    R"("edges":[{"from":"lib\\odd\tname.dart","to":"web/a.ts"}]})";

TEST(ProjectMapJson, GoldenCompactTextAndRoundTrip) {
  const ProjectMap m = sample_map();
  EXPECT_EQ(write_project_map_json(m), kSampleJson);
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
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string s = good;
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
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

TEST(ProjectMapFile, SaveAndLoad) {
  TempDir root;
  auto absent = load_project_map(root.path().string());
  ASSERT_TRUE(absent);
  EXPECT_EQ(*absent, std::nullopt);
  ASSERT_TRUE(save_project_map(root.path().string(), sample_map()));
  EXPECT_EQ(testing::read_file(root / ".zorv/project-map.json"), kSampleJson);
  auto loaded = load_project_map(root.path().string());
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(**loaded, sample_map());
  // Only the map file is left behind, no temporary files.
  EXPECT_EQ(std::distance(fs::directory_iterator(root / ".zorv"), fs::directory_iterator()), 1);

  write_file(root / ".zorv/project-map.json", "{}");
  auto invalid = load_project_map(root.path().string());
  ASSERT_TRUE(invalid);
  EXPECT_EQ(*invalid, std::nullopt);
}

TEST(ProjectMapFile, UnreadableOrNonUtf8FileIsAnError) {
  TempDir root;
  write_file(root / ".zorv/project-map.json", std::string("{\"root_name\":\"\xff\"}"));
  auto r = load_project_map(root.path().string());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), AppError::message("stream did not contain valid UTF-8"));

  TempDir dir;
  fs::create_directories(dir / ".zorv/project-map.json");
  r = load_project_map(dir.path().string());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("Is a directory"), std::string::npos) << r.error().text;
}

TEST(ProjectMapFile, RefusesToWriteThroughLinks) {
  TempDir elsewhere;
  TempDir root;
  fs::create_directory_symlink(elsewhere.path(), root / ".zorv");
  auto saved = save_project_map(root.path().string(), sample_map());
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().text.find("is a link"), std::string::npos) << saved.error().text;
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));

  TempDir root2;
  fs::create_directories(root2 / ".zorv");
  write_file(elsewhere / "victim.json", "keep");
  fs::create_symlink(elsewhere / "victim.json", root2 / ".zorv/project-map.json");
  saved = save_project_map(root2.path().string(), sample_map());
  ASSERT_FALSE(saved);
  EXPECT_EQ(testing::read_file(elsewhere / "victim.json"), "keep");

  TempDir root3;
  write_file(root3 / ".zorv", "a file");
  saved = save_project_map(root3.path().string(), sample_map());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), AppError::message("Not a directory (os error 20)"));
}

}  // namespace
}  // namespace zorv::projectmap
