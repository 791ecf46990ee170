// Every registered command body runs once with valid generated arguments: a body that reads a key its
// command did not declare, or reads it as another kind, fails here instead of in a user's hands.
#include <gtest/gtest.h>

#include <map>

#include "app/commands.h"
#include "support/app_fixture.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

// Values for record and list arguments whose bodies look inside before reading the other arguments.
const std::map<std::string, Json, std::less<>>& sample_values() {
  static const std::map<std::string, Json, std::less<>> samples = {
      {"response", Json{{"type", "approve"}}},
  };
  return samples;
}

Json generated_value(const ArgSpec& spec, const std::string& project) {
  switch (spec.kind) {
    case ArgKind::Text:
    case ArgKind::OptText:
      if (spec.key == "projectPath" || spec.key == "path") return project + "/missing";
      if (spec.key.ends_with("Url") || spec.key == "url") return "http://127.0.0.1:1";
      return "x";
    case ArgKind::Bool:
    case ArgKind::OptBool: return false;
    case ArgKind::Int:
    case ArgKind::OptInt:
    case ArgKind::OptUsize: return 0;
    case ArgKind::Value:
    case ArgKind::OptValue: {
      auto it = sample_values().find(spec.key);
      return it != sample_values().end() ? it->second : Json::object();
    }
  }
  return nullptr;
}

TEST(CommandTable, EveryBodyReadsOnlyItsDeclaredArgumentsWithTheirKinds) {
  testing::AppFixture app;
  testing::TempDir project;
  const CommandTable table = build_command_table();
  for (const std::string& name : table.names()) {
    SCOPED_TRACE(name);
    const Command* cmd = table.find(name);
    ASSERT_NE(cmd, nullptr);
    Json payload = Json::object();
    for (const auto& spec : cmd->args) payload[spec.key] = generated_value(spec, project.path().string());
    auto args = extract_args(*cmd, payload, false);
    ASSERT_TRUE(args) << args.error();
    try {
      (void)cmd->body(app.ctx(), *args);
    } catch (const ArgMisuse& e) {
      ADD_FAILURE() << e.what();
    } catch (const std::exception&) {
      // Other failures are the body's own business; this test only checks argument reads.
    }
  }
}

TEST(CommandTable, ReadingAnUndeclaredOrMistypedKeyIsAProgrammingError) {
  CommandTable table;
  table.add("probe_keys", Mode::Sync, {text_arg("projectPath"), opt_bool_arg("planMode")},
            [](AppContext&, const Args&) { return Reply::resolve(nullptr); });
  auto args = extract_args(*table.find("probe_keys"), Json{{"projectPath", "/p"}}, false);
  ASSERT_TRUE(args);
  EXPECT_EQ(args->text("projectPath"), "/p");
  EXPECT_EQ(args->opt_flag("planMode"), std::nullopt);
  EXPECT_THROW((void)args->text("projectpath"), ArgMisuse);
  EXPECT_THROW((void)args->flag("planMode"), ArgMisuse);
  EXPECT_THROW((void)args->opt_text("projectPath"), ArgMisuse);
}

}  // namespace
}  // namespace zorv
