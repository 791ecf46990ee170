// What the model is told: the request record, the facts of each mode and the two messages.
#include <gtest/gtest.h>

#include "base/resources.h"
#include "blueprint/facts.h"

namespace zorv::blueprint {
namespace {

TEST(BlueprintFacts, InputFacts) {
  struct Case {
    const char* name;
    const char* summary;
    Answers answers;
    const char* facts;
  };
  const Case cases[] = {
      {"nothing given: the default sentence", "", {}, "A new mobile application. Choose sensible, modern defaults."},
      {"a blank summary counts as none", " \n\t ", {}, "A new mobile application. Choose sensible, modern defaults."},
      {"only blank answers: the heading alone", "", {{"platform", "  "}, {"zeta", ""}}, "Answers:\n"},
      {"the summary is trimmed", "  A shop app.\n", {}, "User summary:\nA shop app.\n\n"},
      {"fixed keys first, then the others in byte order, values untrimmed",
       "Shop",
       {{"zeta", "z"}, {"features", "cart, search"}, {"Alpha", "a"}, {"app_name", " Shop "}, {"auth", ""},
        {"platform", "Flutter"}, {"_x", "u"}, {"backend", "Firebase"}, {"state_management", "Riverpod"}},
       "User summary:\nShop\n\nAnswers:\n- platform: Flutter\n- app_name:  Shop \n- state_management: Riverpod\n"
       "- backend: Firebase\n- features: cart, search\n- Alpha: a\n- _x: u\n- zeta: z\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(input_facts(c.summary, c.answers), c.facts);
  }
}

TEST(BlueprintFacts, RepositoryFacts) {
  brain::ProjectBrain empty;
  EXPECT_EQ(repository_facts(empty),
            "- Code files: 0 (0 lines)\n- Languages: unknown\n- Detected screens: —\n- Detected services: —\n"
            "- Dependencies: —\n- Android permissions: —\n- Deep link schemes: —\n- Firebase configured: false\n"
            "- Package ids: —");

  brain::ProjectBrain b;
  b.code_files = 3;
  b.lines_of_code = 120;
  b.languages = {{"kt", 1}, {"dart", 2}};
  for (int i = 0; i < 25; ++i) b.screens.push_back({"s" + std::to_string(i), "screen"});
  b.services = {{"lib/api.dart", "service"}};
  for (int i = 0; i < 45; ++i) b.dependencies.push_back("d" + std::to_string(i) + " (pub)");
  b.permissions = {"CAMERA", "INTERNET"};
  b.deep_link_schemes = {"app"};
  b.firebase_configured = true;
  b.package_ids = {"com.a", "com.b"};
  const std::string facts = repository_facts(b);
  std::string screens, deps;
  for (int i = 0; i < 20; ++i) screens += (i ? ", s" : "s") + std::to_string(i);
  for (int i = 0; i < 40; ++i) deps += (i ? ", d" : "d") + std::to_string(i) + " (pub)";
  EXPECT_EQ(facts, "- Code files: 3 (120 lines)\n- Languages: dart×2, kt×1\n- Detected screens: " + screens +
                       "\n- Detected services: lib/api.dart\n- Dependencies: " + deps +
                       "\n- Android permissions: CAMERA, INTERNET\n- Deep link schemes: app\n"
                       "- Firebase configured: true\n- Package ids: com.a, com.b");
}

TEST(BlueprintFacts, Messages) {
  EXPECT_EQ(generation_user_message("F", "quick"), "Create the project blueprint from these facts:\n\nF\n\nMode: quick");
  const std::string_view system = generation_system_prompt();
  EXPECT_TRUE(system.starts_with("You are a principal mobile software architect."));
  EXPECT_TRUE(system.ends_with("starting with '# <App Name> — Blueprint'."));
  EXPECT_EQ(std::count(system.begin(), system.end(), '\n'), 9);
}

TEST(BlueprintFacts, RequestRecord) {
  auto full = parse_generate_request(
      Json{{"mode", "guided"}, {"project_path", "/p"}, {"summary", "S"}, {"answers", {{"b", "2"}, {"a", "1"}}}, {"x", 1}});
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->project_path, "/p");
  EXPECT_EQ(full->mode, "guided");
  EXPECT_EQ(full->summary, "S");
  EXPECT_EQ(full->answers, (Answers{{"a", "1"}, {"b", "2"}}));
  auto minimal = parse_generate_request(Json{{"project_path", "/p"}, {"mode", "import"}});
  ASSERT_TRUE(minimal);
  EXPECT_EQ(minimal->summary, "");
  EXPECT_TRUE(minimal->answers.empty());

  struct Case {
    Json request;
    const char* reason;
  };
  const Case cases[] = {
      {Json{{"mode", "quick"}}, "missing field `project_path`"},
      {Json{{"project_path", "/p"}}, "missing field `mode`"},
      {Json{{"project_path", 5}, {"mode", "quick"}}, "invalid type: integer `5`, expected a string"},
      {Json{{"project_path", "/p"}, {"mode", "quick"}, {"summary", nullptr}}, "invalid type: null, expected a string"},
      {Json{{"project_path", "/p"}, {"mode", "quick"}, {"answers", Json::array()}},
       "invalid type: sequence, expected a map"},
      {Json{{"project_path", "/p"}, {"mode", "quick"}, {"answers", {{"a", true}}}},
       "invalid type: boolean `true`, expected a string"},
      {Json("x"), "invalid type: string \"x\", expected struct GenerateRequest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.dump());
    auto r = parse_generate_request(c.request);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.reason);
  }
}

}  // namespace
}  // namespace zorv::blueprint
