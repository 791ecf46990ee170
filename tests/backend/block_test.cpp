// The KNOWN BACKEND API section from a real backend file, alone and in its place in the worker's
// system prompt.
#include "backend/block.h"

#include <gtest/gtest.h>

#include "backend/backend_file.h"
#include "platform/clock.h"
#include "support/task_fixture.h"
#include "support/temp_dir.h"
#include "toolchain/snapshot.h"
#include "worker/prompt.h"

namespace zorv::backend {
namespace {

using testing::TempDir;

const std::string kHeader =
    "\n\n====\n\nKNOWN BACKEND API (the user connected their backend \xE2\x80\x94 use these REAL endpoints and shapes "
    "instead of guessing or inventing routes)\n\n";

std::optional<std::string> block_for(std::string_view prompt, const std::string& file) {
  TempDir project;
  EXPECT_TRUE(backend_save(project.path().string(), file));
  return backend_block(prompt, project.path().string());
}

TEST(BackendBlock, WorkedExample) {
  const auto block = block_for(
      "Call the API for orders",
      R"({"summary": "  Shop API.  ", "endpoints": [{"method": "GET", "url": "/api/orders", "name": "List orders"}, )"
      R"({"method": "POST", "path": "/orders"}]})");
  EXPECT_EQ(block, kHeader + "Shop API.\n\nEndpoints:\n- GET /api/orders  (List orders)\n- POST /orders\n");
}

TEST(BackendBlock, KeywordsAreSubstringsOfTheLowerCasedPrompt) {
  const std::string file = R"({"summary": "S"})";
  struct Case {
    std::string prompt;
    bool block;
  };
  const Case cases[] = {
      {"Add a login screen", false},  {"restore the settings page", true}, {"LIST THE APIS", true},
      {"Authentication flow", true},  {"INTÉGRATION DU PAIEMENT", false},  {"ÉCRIRE LE JSON", true},
      {"Parse the Payload", true},    {"", false},                         {"use cURL", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prompt);
    EXPECT_EQ(block_for(c.prompt, file).has_value(), c.block);
  }
}

TEST(BackendBlock, EndpointLines) {
  Json endpoints = Json::array();
  for (int i = 0; i < 60; ++i) endpoints.push_back(Json{{"method", "GET"}, {"url", "/r" + std::to_string(i)}});
  auto block = block_for("api", Json{{"summary", ""}, {"endpoints", endpoints}}.dump());
  ASSERT_TRUE(block);
  std::string lines;
  for (int i = 0; i < 50; ++i) lines += "- GET /r" + std::to_string(i) + "\n";
  EXPECT_EQ(*block, kHeader + "Endpoints:\n" + lines);

  block = block_for("api", R"({"endpoints": [{"method": "PUT", "url": "", "path": "/p", "name": ""},)"
                           R"( {"method": 5, "path": "/only-path", "name": "N"}, "text", {"url": 7, "path": 8}]})");
  EXPECT_EQ(block, kHeader + "Endpoints:\n- PUT \n-  /only-path  (N)\n-  \n-  \n");
}

TEST(BackendBlock, NothingToSayIsNoBlock) {
  for (const std::string file : {"not json", "[]", "{}", R"({"summary": "  \n", "endpoints": []})",
                                 R"({"summary": 5, "endpoints": {"a": 1}})"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(block_for("api", file), std::nullopt);
  }
  TempDir no_file;
  EXPECT_EQ(backend_block("api", no_file.path().string()), std::nullopt);
}

TEST(BackendBlock, ComesAfterTheProjectMapInTheSystemPrompt) {
  testing::TaskFixture app;
  // A fresh snapshot: building the prompt then starts no toolchain probe.
  toolchain::save_env_snapshot(app.state(), {.tools = {}, .captured_at = platform::unix_now_secs()});
  TempDir project;
  testing::write_file(project / "pubspec.yaml", "name: demo\ndependencies:\n  flutter:\n    sdk: flutter\n");
  testing::write_file(project / "lib/main.dart", "void main() {}\n");
  ASSERT_TRUE(backend_save(project.path().string(), R"({"summary": "Shop API."})"));

  const auto with = worker::build_system_prompt(app.services(), project.path().string(), "Fetch the orders", {});
  const auto block_at = with.find(kHeader + "Shop API.\n\n");
  ASSERT_NE(block_at, std::string::npos);
  EXPECT_LT(with.find("\n\n====\n\nPROJECT MAP"), block_at);
  EXPECT_GT(with.find("\n\n====\n\nFLUTTER PROJECT INTELLIGENCE"), block_at);

  const auto without = worker::build_system_prompt(app.services(), project.path().string(), "Add a login screen", {});
  EXPECT_EQ(without.find("KNOWN BACKEND API"), std::string::npos);
}

}  // namespace
}  // namespace zorv::backend
