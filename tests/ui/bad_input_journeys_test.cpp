// What a user who types something wrong sees: a base URL without its scheme, a projects folder that
// is not there, a parent folder written as "~" for a new project, and a pasted text that is no API
// document followed by one that is.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <thread>

#include "ui/journey.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Replaces a field's text as a user does: select all, then type.
void retype(WebDriverSession& ui, const std::string& selector, const std::string& text) {
  // The field must exist before anything is typed; on failure the message says why the lookup
  // failed.
  auto field = ui.find(selector);
  ASSERT_TRUE(field) << why(field);
  // Out from under the sticky save bar.
  ASSERT_TRUE(ui.script("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' });", Json::array({selector})));
  ASSERT_TRUE(ui.click(*field)) << selector;
  // Select-all followed by Delete empties the field whatever it held, so the typed text replaces
  // the old value rather than adding to it.
  ASSERT_TRUE(ui.chord({key::Control, "a"}));
  ASSERT_TRUE(ui.press({key::Delete}));
  // With an empty text the field is only cleared; the settings test relies on this to blank the
  // second base URL.
  if (!text.empty()) {
    ASSERT_TRUE(ui.type(*field, text));
  }
}

TEST(BadInputJourneys, SettingsSayWhatAMistypedBaseUrlOrAMissingProjectsFolderMeansAndKeepItAfterARestart) {
  Journey j("bad-input-settings");
  REQUIRE_JOURNEY(j);
  j.configure_provider();
  // This folder is made before the program starts because the warning expected below names it as
  // the place new projects go when the typed folder is missing.
  const fs::path fallback = j.home() / "AndroidStudioProjects";
  fs::create_directories(fallback);
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Settings")));
  ASSERT_TRUE(ui.wait_until("document.getElementById('base-url')"));

  // There is no scheme here, so the page must show the base URL problem while the field is still
  // being edited.
  retype(ui, "#base-url", "api.example.com/v1");
  auto warned = ui.wait_until("document.getElementById('base-url-problem')?.innerText.startsWith('The base URL must start with http:// or https://')");
  ASSERT_TRUE(warned) << why(warned);
  // aria-describedby links the field to its problem text, so assistive tools read the warning with
  // the field.
  EXPECT_EQ(*ui.script("return document.getElementById('base-url').getAttribute('aria-describedby');"), "base-url-problem");
  // The spaces around the valid URL remove the warning, and the stored value is checked against
  // the untrimmed provider URL further down.
  retype(ui, "#base-url", " " + j.provider().base_url() + " ");
  ASSERT_TRUE(ui.wait_until("!document.getElementById('base-url-problem')"));
  retype(ui, "#model", " journey-model ");
  // The second base URL is checked by the same scheme rule and gets its own problem element.
  retype(ui, "#cheap-base", "localhost:9/v1");
  ASSERT_TRUE(ui.wait_for("#cheap-base-problem"));
  retype(ui, "#cheap-base", "");
  // The tilde is stored as typed; no Code folder exists under the journey's home.
  retype(ui, "#base-dir", "~/Code");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Save")));
  ASSERT_TRUE(ui.wait_for_named("status", "Saved."));
  // Stored without the spaces typed around them, which no provider would take.
  EXPECT_EQ(j.setting("ai.base_url"), j.provider().base_url());
  EXPECT_EQ(j.setting("ai.model"), "journey-model");
  // The setting keeps the tilde and is not expanded to a full path.
  EXPECT_EQ(j.setting("projects.base_dir"), "~/Code");
  const std::string told = "There is no folder at ~/Code: new projects go to " + fallback.string() + ".";
  // Json(told).dump() turns the expected text into a quoted, escaped script literal, so the path
  // inside it cannot break the expression. The check is given up to 30 s.
  auto fell = ui.wait_until("document.getElementById('base-dir-fallback')?.innerText === " + Json(told).dump(), 30s);
  // On failure the whole page text is printed, to show what was said instead.
  ASSERT_TRUE(fell) << why(fell) << *ui.script("return document.body.innerText;");
  j.screenshot("missing-folder");
  j.expect_accessible("settings with warnings");

  // Still said after a restart, where the stored value is shown again.
  j.stop();
  // The program is restarted on the same data, so the warning now has to come from the stored
  // value and not from the edit.
  j.start();
  auto& again = j.ui();
  ASSERT_TRUE(again.click(*again.wait_for_named("link", "Settings")));
  auto kept = again.wait_until("document.getElementById('base-dir-fallback')?.innerText === " + Json(told).dump(), 30s);
  ASSERT_TRUE(kept) << why(kept);
  EXPECT_EQ(*again.script("return document.getElementById('base-dir').value;"), "~/Code");
  EXPECT_EQ(*again.script("return document.getElementById('model').value;"), "journey-model");

  // A folder that exists is used, and nothing is said.
  retype(again, "#base-dir", fallback.parent_path().string());
  // The parent of the fallback is the journey's home, which exists, so the warning must go away
  // while the field is still being edited.
  ASSERT_TRUE(again.wait_until("!document.getElementById('base-dir-fallback')"));
  ASSERT_TRUE(again.click(*again.find_named("button", "Save")));
  ASSERT_TRUE(again.wait_for_named("status", "Saved."));
  std::this_thread::sleep_for(500ms);  // the check after saving answers; it must not bring the warning back
  ASSERT_TRUE(again.wait_until("!document.getElementById('base-dir-fallback')"));
}

TEST(BadInputJourneys, ANewProjectInAFolderWrittenWithATildeIsRefusedBeforeAnythingIsMade) {
  Journey j("bad-input-new-project");
  REQUIRE_JOURNEY(j);
  j.configure_provider();
  const auto project = j.make_project("seed_app");
  j.invoke("import_project", {{"path", project.string()}});
  // The working directory is taken before the start, so a "~" folder made relative to it can be
  // detected afterwards.
  const fs::path cwd = fs::current_path();
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open seed_app")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Blueprint")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "New project from this blueprint…")));
  ASSERT_TRUE(ui.wait_for_named("dialog", "New project"));
  // The test waits until the dialog has filled in its own parent folder, so that prefill cannot
  // overwrite the text retyped next.
  ASSERT_TRUE(ui.wait_until("document.getElementById('new-parent').value !== ''"));
  retype(ui, "#new-parent", "~/bad-input-journey");
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Name"), "Trail Twin"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Create and open")));
  auto refused = ui.wait_for_named("alert", "Type the folder's full path, starting with / (not ~), or choose it.");
  ASSERT_TRUE(refused) << why(refused) << *ui.script("return document.body.innerText;");
  j.screenshot("tilde-refused");
  // Nothing was made where the program happens to run, nor registered; the typed name stays.
  EXPECT_FALSE(fs::exists(cwd / "~"));
  // Only the imported seed_app is registered.
  EXPECT_EQ(j.invoke("list_projects").size(), 1u);
  EXPECT_EQ(*ui.script("return document.getElementById('new-name').value;"), "Trail Twin");

  retype(ui, "#new-parent", (j.home() / "Made").string());
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Create and open")));
  // The space in the typed name becomes an underscore, which the folder check below also expects.
  auto opened = ui.wait_until("document.getElementById('project-switcher')?.selectedOptions[0]?.text === 'Trail_Twin'", 30s);
  ASSERT_TRUE(opened) << why(opened);
  EXPECT_TRUE(fs::is_directory(j.home() / "Made" / "Trail_Twin" / ".zorv"));
}

TEST(BadInputJourneys, ARefusedPasteLeavesNoErrorStandingOnceAFetchedDocumentIsImported) {
  Journey j("bad-input-backend");
  REQUIRE_JOURNEY(j);
  httplib::Server server;
  server.Get("/openapi.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"openapi":"3.0.0","info":{"title":"t","version":"1"},"paths":{"/items":{"get":{"summary":"List items"}}}})",
                    "application/json");
  });
  // The server binds to a free port on loopback and returns it; the fetch URL below is built from
  // that port.
  const int port = server.bind_to_any_port("127.0.0.1");
  // listen_after_bind blocks, so the server runs on its own thread.
  std::thread serving([&] { server.listen_after_bind(); });
  struct Stop {
    httplib::Server& s;
    std::thread& t;
    // An ASSERT returns from the test early, and this destructor then stops and joins the server.
    // Because it is declared after the thread, it runs first, so the thread is never destroyed
    // while still joinable.
    ~Stop() { s.stop(); t.join(); }
  } stop{server, serving};

  j.configure_provider();
  const auto project = j.make_project("api_app");
  j.invoke("import_project", {{"path", project.string()}});
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open api_app")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Backend")));
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('No endpoints yet')"));

  // The first text is valid JSON but not an API document. The second is cut off, and the parser's
  // own detail follows the given prefix, so each case is matched with startsWith.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"[1, 2, 3]", "This is not a Postman collection, an OpenAPI document or a Swagger document"},
      {"{\"openapi\": 3,", "Not valid JSON or YAML: "},
  };
  for (const auto& [text, said] : refused) {
    retype(ui, "#api-doc", text);
    ASSERT_TRUE(ui.click(*ui.find_named("button", "Import")));
    auto shown = ui.wait_until("[...document.querySelectorAll('[role=alert]')].some((a) => a.innerText.startsWith(" + Json(said).dump() + "))");
    // EXPECT rather than ASSERT, so the second case is still tried if the first fails.
    EXPECT_TRUE(shown) << text << why(shown);
  }
  retype(ui, "#api-url", "http://127.0.0.1:" + std::to_string(port) + "/openapi.json");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Fetch and import")));
  // The served document has one path with one method, so exactly one OpenAPI endpoint is listed.
  auto listed = ui.wait_until("document.getElementById('endpoints-title')?.innerText === 'Endpoints (1, OpenAPI)'", 30s);
  ASSERT_TRUE(listed) << why(listed);
  // The successful import must leave no alert inside the import area.
  EXPECT_EQ(*ui.script("return [...document.querySelectorAll('.import [role=alert]')].map((a) => a.innerText);"), Json::array());
  // The refused text is still there to be corrected.
  EXPECT_EQ(*ui.script("return document.getElementById('api-doc').value;"), "{\"openapi\": 3,");
  j.screenshot("imported-after-refusal");
}

}  // namespace
}  // namespace zorv::testing
