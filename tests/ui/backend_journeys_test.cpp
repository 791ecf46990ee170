// The Backend panel as a user meets it: an OpenAPI document fetched from a loopback server becomes
// an endpoint list, its bearer header stays masked until revealed, one endpoint is tried against the
// same server, and the list is saved into the project.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "ui/journey.h"

namespace zorv::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSecret = "journey-bearer-5d1c9e";

// A small API: its own OpenAPI document (YAML) and the endpoint it describes.
class PetServer {
 public:
  PetServer() {
    server_.Get("/openapi.yaml", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(document(), "application/yaml");
    });
    server_.Get("/pets", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        authorization_ = req.get_header_value("Authorization");
      }
      res.set_content(R"({"pets":[{"id":1,"name":"Rex","tags":["good","dog"]},{"id":2,"name":"Tom","tags":[]}],"total":2})",
                      "application/json");
    });
    // Answered only once the test lets it: a document that arrives after the user moved on.
    server_.Get("/later.json", [this](const httplib::Request&, httplib::Response& res) {
      asked_ = true;
      opened_.wait_for(std::chrono::seconds(60));
      res.set_content(R"({"swagger":"2.0","host":"shop.example","paths":{"/orders":{"get":{"summary":"List orders"}}}})", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PetServer() {
    open_later();
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  bool later_asked() const { return asked_; }
  void open_later() {
    if (!opened) gate_.set_value();
    opened = true;
  }
  std::string authorization() const {
    std::lock_guard lock(mutex_);
    return authorization_;
  }

 private:
  std::string document() const {
    return "openapi: 3.0.3\n"
           "info: { title: Pets, version: '1' }\n"
           "servers: [{ url: '" + base() + "' }]\n"
           "paths:\n"
           "  /pets:\n"
           "    get:\n"
           "      tags: [pets]\n"
           "      summary: List pets\n"
           "      parameters:\n"
           "        - { name: Authorization, in: header, example: 'Bearer " + kSecret + "' }\n"
           "        - { name: Accept, in: header, example: application/json }\n"
           "    post:\n"
           "      tags: [pets]\n"
           "      summary: Add a pet\n"
           "      requestBody: { content: { application/json: { example: { name: Rex } } } }\n"
           "  /stores/{id}:\n"
           "    get: { summary: Get a store }\n";
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::string authorization_;
  std::promise<void> gate_;
  std::shared_future<void> opened_ = gate_.get_future().share();
  bool opened = false;
  std::atomic<bool> asked_ = false;
};

std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A page script's value; a failing script fails the test and gives null.
Json run(WebDriverSession& ui, std::string_view body) {
  auto r = ui.script(body);
  EXPECT_TRUE(r) << why(r) << "\n" << body;
  return r ? *r : Json();
}

// Whether the secret is anywhere a user could see it: the page's text or a field's value.
const std::string kSecretShown = std::string("return document.body.innerText.includes('") + kSecret +
                                 "') || [...document.querySelectorAll('input, textarea')].some((i) => i.value.includes('" + kSecret + "'));";

TEST(BackendJourneys, AnOpenApiDocumentBecomesEndpointsOneIsTriedAndItsBearerHeaderStaysMasked) {
  Journey j("backend");
  REQUIRE_JOURNEY(j);
  PetServer api;
  const auto project = j.make_project("pets_app");
  j.configure_provider();  // else the first view is the set-up
  const Json pets = j.invoke("import_project", {{"path", project.string()}});
  const Json shop = j.invoke("import_project", {{"path", j.make_project("shop_app").string()}});

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open pets_app")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Backend")));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.id === 'view-title' && document.activeElement.innerText === 'Backend'"));
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('No endpoints yet')"));
  // Nothing to summarize yet: the model is not asked.
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Summarize")));
  auto nothing = ui.wait_for_named("alert", "Import a document first");
  EXPECT_TRUE(nothing) << why(nothing);

  // Fetched from the address the user typed.
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Or fetch one from an address"), api.base() + "/openapi.yaml"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Fetch and import")));
  auto listed = ui.wait_until("document.querySelectorAll('.endpoint').length === 3", 30s);
  ASSERT_TRUE(listed) << why(listed) << run(ui, "return document.body.innerText;");
  EXPECT_EQ(run(ui, "return document.getElementById('endpoints-title').innerText;"), "Endpoints (3, OpenAPI)");
  EXPECT_EQ(run(ui, "return [...document.querySelectorAll('.group')].map((g) => g.innerText);"), Json({"pets", "/stores"}));
  EXPECT_EQ(run(ui, "return document.querySelector('.source').innerText;"), "From " + api.base() + "/openapi.yaml.");
  EXPECT_FALSE(run(ui, kSecretShown)) << "the bearer value is on screen before it was revealed";
  j.screenshot("imported");
  j.expect_accessible("endpoints");

  // This deployment names no default provider, which alone writes summaries: the failure says so.
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Summarize")));
  auto unsent = ui.wait_until("document.querySelector('.summary [role=alert]')?.innerText.startsWith('AI request failed: ')", 30s);
  ASSERT_TRUE(unsent) << why(unsent) << run(ui, "return document.querySelector('.summary').innerText;");
  EXPECT_NE(run(ui, "return document.querySelector('.summary').innerText;").get<std::string>().find("ZORV_DEFAULT_PROVIDER_BASE_URL"), std::string::npos);

  // Revealed on request, in the list.
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Show Authorization of List pets")));
  ASSERT_TRUE(ui.wait_until(std::string("document.querySelector('.endpoint code.value')?.innerText === 'Bearer ") + kSecret + "'"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Hide Authorization of List pets")));
  ASSERT_TRUE(ui.wait_until("!document.querySelector('.endpoint code.value')"));

  // Tried: the tester takes the endpoint with its header masked, and the server gets the real value.
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Try GET List pets")));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.id === 'tester-title'"));
  EXPECT_EQ(run(ui, "return document.getElementById('req-url').value;"), api.base() + "/pets");
  EXPECT_EQ(run(ui, "return document.getElementById('hdr-value-0').type;"), "password");
  EXPECT_FALSE(run(ui, kSecretShown)) << "the tester shows the bearer value";
  j.screenshot("tester");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Send")));
  auto answered = ui.wait_until("document.querySelector('.result h3')?.innerText.startsWith('200')", 30s);
  ASSERT_TRUE(answered) << why(answered) << run(ui, "return document.querySelector('.tester').innerText;");
  EXPECT_EQ(api.authorization(), std::string("Bearer ") + kSecret);
  EXPECT_NE(ui.text(*ui.find(".result h3"))->find("application/json"), std::string::npos);
  // The JSON body as a folding tree: the top open, the rest folded until asked for.
  EXPECT_TRUE(run(ui, "return document.querySelector('.result .json details').open;"));
  ASSERT_TRUE(ui.click(*ui.find(".result .json .members details summary")));  // "pets": [2]
  ASSERT_TRUE(ui.click(*ui.wait_for(".result .json .members .members details summary")));  // its first pet
  ASSERT_TRUE(ui.wait_until("document.querySelector('.result .json').innerText.includes('\"Rex\"')"));
  EXPECT_FALSE(run(ui, kSecretShown));
  j.screenshot("answered");
  j.expect_accessible("tester");

  // Clicking the masked field shows the value for editing; leaving it masks it again.
  ASSERT_TRUE(ui.click(*ui.find("#hdr-value-0")));
  EXPECT_EQ(run(ui, "return document.getElementById('hdr-value-0').value;"), std::string("Bearer ") + kSecret);
  ASSERT_TRUE(ui.click(*ui.find("#req-url")));
  EXPECT_FALSE(run(ui, kSecretShown));

  // A request that fails leaves no earlier answer standing under it as if it were its own.
  const std::string tried = api.base() + "/pets";
  const auto to = [&](const std::string& url) {
    ASSERT_TRUE(ui.chord({key::Control, "a"}));
    ASSERT_TRUE(ui.type(*ui.find("#req-url"), url));
  };
  to("http://127.0.0.1:" + std::to_string(closed_loopback_port()) + "/pets");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Send")));
  auto refused = ui.wait_until("document.querySelector('.tester [role=alert]')?.innerText.startsWith('Request failed: ')", 30s);
  ASSERT_TRUE(refused) << why(refused);
  EXPECT_FALSE(run(ui, "return !!document.querySelector('.result');"));
  ASSERT_TRUE(ui.click(*ui.find("#req-url")));
  to(tried);

  // Saved into the project.
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Save")));
  ASSERT_TRUE(ui.wait_for_named("status", "Saved."));
  const Json saved = Json::parse(read_text(project / ".zorv" / "backend.json"));
  EXPECT_EQ(saved["kind"], "OpenAPI");
  ASSERT_EQ(saved["endpoints"].size(), 3u);
  EXPECT_EQ(saved["endpoints"][0]["method"], "GET");
  EXPECT_EQ(saved["endpoints"][0]["url"], api.base() + "/pets");
  EXPECT_EQ(saved["endpoints"][1]["body"], "{\n  \"name\": \"Rex\"\n}");
  EXPECT_TRUE(saved["savedAt"].is_number());

  // Another project: nothing of this one's shows there, and a document it fetches goes to it even
  // when this project is open again by the time the document arrives.
  const auto pick = [&](const Json& p) {
    ASSERT_TRUE(ui.click(*ui.find_named("combobox", "Project")));
    ASSERT_TRUE(ui.click(*ui.find("#project-switcher option[value='" + p["id"].get<std::string>() + "']")));
    ASSERT_TRUE(ui.wait_until("location.hash.includes(" + Json(p["id"]).dump() + ")"));
  };
  pick(shop);
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('No endpoints yet')"));
  EXPECT_FALSE(run(ui, "return document.body.innerText.includes('Saved.');"));
  auto address = ui.find_named("textbox", "Or fetch one from an address");
  ASSERT_TRUE(ui.click(*address));
  ASSERT_TRUE(ui.chord({key::Control, "a"}));
  ASSERT_TRUE(ui.type(*address, api.base() + "/later.json"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Fetch and import")));
  ASSERT_TRUE(eventually([&] { return api.later_asked(); }, 30s));
  pick(pets);
  ASSERT_TRUE(ui.wait_until("document.querySelectorAll('.endpoint').length === 3"));
  api.open_later();
  pick(shop);
  auto arrived = ui.wait_until("document.getElementById('endpoints-title').innerText === 'Endpoints (1, Swagger)'", 30s);
  EXPECT_TRUE(arrived) << why(arrived) << run(ui, "return document.body.innerText;");
  pick(pets);
  ASSERT_TRUE(ui.wait_until("document.querySelectorAll('.endpoint').length > 0"));
  EXPECT_EQ(run(ui, "return document.getElementById('endpoints-title').innerText;"), "Endpoints (3, OpenAPI)");
  EXPECT_FALSE(run(ui, "return document.body.innerText.includes('Unsaved changes');"));
  j.screenshot("back-to-first");
}


// Shaped after a file-storage provider's public OpenAPI description: sign-in and uploads answer on
// hosts of their own, the others on a server given relative to the document, token requests take
// form fields, and a shared block is written once (a YAML anchor) and used by its alias.
class FilesServer {
 public:
  FilesServer() {
    server_.Get("/openapi.yaml", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(document(), "application/yaml");
    });
    server_.Post("/oauth2/token", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        token_type_ = req.get_header_value("Content-Type");
        token_body_ = req.body;
      }
      res.set_content(R"({"access_token":"t"})", "application/json");
    });
    server_.Get("/api/2.0/files/7/thumbnail.png", [](const httplib::Request&, httplib::Response& res) {
      std::string png = "\x89PNG\r\n\x1a\n";
      for (int i = 0; i < 2048; ++i) png.push_back(static_cast<char>(i % 256));
      res.set_content(png, "image/png");
    });
    server_.Get("/api/2.0/log", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(20000, 'x'), "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FilesServer() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::pair<std::string, std::string> token_request() const {
    std::lock_guard lock(mutex_);
    return {token_type_, token_body_};
  }

 private:
  std::string document() const {
    return "openapi: 3.0.2\n"
           "info:\n"
           "  title: Files\n"
           "  version: '2.0'\n"
           "  description: |\n"
           "    Files and folders.\n"
           "    Uploads go to their own host.\n"
           // Relative: read against the address the document was fetched from.
           "servers: [{ url: /api/2.0 }]\n"
           "x-token-form: &token-form\n"
           "  application/x-www-form-urlencoded:\n"
           "    schema:\n"
           "      type: object\n"
           "      properties:\n"
           "        grant_type: { type: string, enum: [authorization_code, refresh_token] }\n"
           "        code: { type: string, example: 'n22 JP' }\n"
           "paths:\n"
           "  /oauth2/token:\n"
           "    post:\n"
           "      tags: [Authorization]\n"
           "      summary: Request access token\n"
           "      servers: [{ url: '{origin}', variables: { origin: { default: '" + base() + "' } } }]\n"
           "      requestBody: { content: *token-form }\n"
           "  /files/{file_id}/thumbnail.png:\n"
           "    get: { tags: [Files], summary: Get a thumbnail }\n"
           "  /log:\n"
           "    get: { tags: [Files], summary: Read the log }\n";
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::string token_type_;
  std::string token_body_;
};

TEST(BackendJourneys, AProvidersDocumentSendsItsFormToItsOwnHostAndRepliesThatAreNoTextStayReadable) {
  Journey j("backend-provider");
  REQUIRE_JOURNEY(j);
  FilesServer api;
  const auto project = j.make_project("files_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open files_app")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Backend")));
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('No endpoints yet')"));
  ASSERT_TRUE(ui.type(*ui.find_named("textbox", "Or fetch one from an address"), api.base() + "/openapi.yaml"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Fetch and import")));
  auto listed = ui.wait_until("document.querySelectorAll('.endpoint').length === 3", 30s);
  ASSERT_TRUE(listed) << why(listed) << run(ui, "return document.body.innerText;");
  EXPECT_EQ(run(ui, "return [...document.querySelectorAll('.group')].map((g) => g.innerText);"), Json({"Authorization", "Files"}));
  j.screenshot("imported");

  // The token request goes to the host its operation names, as a form.
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Try POST Request access token")));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.id === 'tester-title'"));
  EXPECT_EQ(run(ui, "return document.getElementById('req-url').value;"), api.base() + "/oauth2/token");
  EXPECT_EQ(run(ui, "return document.getElementById('req-body').value;"), "grant_type=authorization_code&code=n22%20JP");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Send")));
  auto answered = ui.wait_until("document.querySelector('.result h3')?.innerText.startsWith('200')", 30s);
  ASSERT_TRUE(answered) << why(answered) << run(ui, "return document.querySelector('.tester').innerText;");
  EXPECT_EQ(api.token_request(), std::make_pair(std::string("application/x-www-form-urlencoded"), std::string("grant_type=authorization_code&code=n22%20JP")));

  // Sent to url; its answer is in once the result names its type.
  const auto send_to = [&](const std::string& url, const std::string& type) {
    ASSERT_TRUE(ui.click(*ui.find("#req-url")));
    ASSERT_TRUE(ui.chord({key::Control, "a"}));
    ASSERT_TRUE(ui.type(*ui.find("#req-url"), url));
    ASSERT_TRUE(ui.click(*ui.find_named("button", "Send")));
    auto got = ui.wait_until("document.querySelector('.result h3')?.innerText.includes('" + type + "')", 30s);
    ASSERT_TRUE(got) << why(got);
  };

  // An image is named, not poured out as replacement characters.
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Try GET Get a thumbnail")));
  send_to(api.base() + "/api/2.0/files/7/thumbnail.png", "image/png");
  ASSERT_TRUE(ui.wait_until("document.querySelector('.result')?.innerText.includes('A binary body (image/png): not shown as text.')"));
  EXPECT_FALSE(run(ui, "return document.querySelector('.result').innerText.includes('\\uFFFD');"));
  j.screenshot("binary");

  // A body of one long line wraps inside the tester: the address and Send stay in the column.
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Try GET Read the log")));
  EXPECT_EQ(run(ui, "return document.getElementById('req-url').value;"), api.base() + "/api/2.0/log");
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Send")));
  auto log = ui.wait_until("document.querySelector('.result h3')?.innerText.includes('text/plain')", 30s);
  ASSERT_TRUE(log) << why(log) << run(ui, "return document.querySelector('.tester').innerText;");
  const Json inside = run(ui,
                          "const column = document.querySelector('.right').getBoundingClientRect();"
                          "return ['.tester', '#req-url', '.tester .line button', '.result .body'].filter((s) => "
                          "document.querySelector(s).getBoundingClientRect().right > column.right + 1);");
  EXPECT_EQ(inside, Json::array()) << "these stick out of the tester's column";
  j.screenshot("long-line");
}

// A cloud provider's public description keeps its operations in other files; the panel can read
// only the one text, and says so instead of listing nameless endpoints without a word.
TEST(BackendJourneys, ADocumentThatRefersToOtherFilesSaysWhatWasNotRead) {
  Journey j("backend-other-files");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("cloud_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open cloud_app")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Backend")));
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('No endpoints yet')"));
  const auto paste = [&](const std::string& text) {
    auto area = ui.find_named("textbox", "Paste a Postman collection or an OpenAPI / Swagger document (JSON or YAML)");
    ASSERT_TRUE(area);
    ASSERT_TRUE(ui.click(*area));
    ASSERT_TRUE(ui.chord({key::Control, "a"}));
    ASSERT_TRUE(ui.type(*area, text));
    ASSERT_TRUE(ui.click(*ui.find_named("button", "Import")));
  };
  paste(R"({"openapi":"3.0.0","servers":[{"url":"https://api.cloud.test"}],"paths":{)"
        R"("/v2/apps":{"get":{"$ref":"resources/apps/apps_list.yml"},"post":{"$ref":"resources/apps/apps_create.yml"}},)"
        R"("/v2/account":{"get":{"summary":"Account"}}}})");
  auto listed = ui.wait_until("document.querySelectorAll('.endpoint').length === 3", 30s);
  ASSERT_TRUE(listed) << why(listed) << run(ui, "return document.body.innerText;");
  EXPECT_EQ(run(ui, "return document.querySelector('.endpoints [role=status]')?.innerText ?? null;"),
            "2 operations refer to other files (such as resources/apps/apps_list.yml), which are not read: their names, "
            "parameters and bodies may be missing. Import a document with everything in one file to have them.");
  j.screenshot("other-files");

  // A document all in one file: nothing more to say.
  paste(R"({"openapi":"3.0.0","servers":[{"url":"https://api.cloud.test"}],"paths":{"/v2/account":{"get":{"summary":"Account"}}}})");
  ASSERT_TRUE(ui.wait_until("document.querySelectorAll('.endpoint').length === 1", 30s));
  EXPECT_EQ(run(ui, "return document.querySelector('.endpoints [role=status]')?.innerText ?? null;"), Json());
}

// A network in the way: an answer that breaks off, a sign-in page where the document should be, or
// a document cut at the size a fetch keeps, is named for what it is, and the next fetch that works
// imports as usual.
TEST(BackendJourneys, AFetchThatBreaksOffOrMeetsAWebPageSaysSo) {
  Journey j("backend-bad-network");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("net_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  FakeProvider site;
  FakeReply broken;
  broken.content_type = "application/json";
  broken.chunks = {R"({"openapi":"3.0.0","paths":{"/orders":)"};
  broken.drop = true;
  FakeReply portal = FakeReply::text(200, "<!DOCTYPE html><html><head><title>Guest Wi-Fi</title></head><body>Sign in</body></html>");
  portal.content_type = "text/html; charset=utf-8";
  // Over what a fetch keeps: its first 16 MiB would read as a whole document of one endpoint.
  FakeReply huge = FakeReply::text(200, "openapi: 3.0.0\npaths:\n  /a:\n    get: {summary: A}\n# " + std::string(17u << 20, 'x') + "\n  /b:\n    get: {summary: B}\n");
  huge.content_type = "application/yaml";
  site.push({broken, portal, huge, FakeReply::json(200, {{"openapi", "3.0.0"}, {"paths", {{"/orders", {{"get", {{"summary", "List orders"}}}}}}}})});

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open net_app")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Backend")));
  ASSERT_TRUE(ui.wait_until("document.body.innerText.includes('No endpoints yet')"));
  const auto fetch = [&] {
    auto address = ui.find_named("textbox", "Or fetch one from an address");
    ASSERT_TRUE(address);
    ASSERT_TRUE(ui.click(*address));
    ASSERT_TRUE(ui.chord({key::Control, "a"}));
    ASSERT_TRUE(ui.type(*address, site.base_url() + "/openapi.json"));
    ASSERT_TRUE(ui.click(*ui.find_named("button", "Fetch and import")));
  };
  for (const std::string said : {"The address sent nothing, or its answer broke off",
                                 "The address answered with a web page, not an API document",
                                 "The document is over 16 MiB, too large to import"}) {
    fetch();
    auto shown = ui.wait_for_named("alert", said, 30s);
    EXPECT_TRUE(shown) << why(shown) << run(ui, "return document.body.innerText;");
    EXPECT_EQ(run(ui, "return document.querySelectorAll('.endpoint').length;"), 0);
  }
  j.screenshot("web-page");
  fetch();
  auto listed = ui.wait_until("document.querySelectorAll('.endpoint').length === 1", 30s);
  ASSERT_TRUE(listed) << why(listed) << run(ui, "return document.body.innerText;");
}

// A backend file edited by hand or merged by git may give two endpoints one id, or an id that looks
// like a group's: every endpoint is still listed, and each one tried is the one clicked.
TEST(BackendJourneys, ASavedFileWhoseEndpointsShareAnIdListsThemAll) {
  Journey j("backend-shared-ids");
  REQUIRE_JOURNEY(j);
  const auto project = j.make_project("merged_app");
  j.configure_provider();
  j.invoke("import_project", {{"path", project.string()}});
  std::filesystem::create_directories(project / ".zorv");
  std::ofstream(project / ".zorv" / "backend.json") << R"({"endpoints":[)"
      R"({"id":"e1","method":"GET","name":"List users","url":"https://x.test/users","headers":[]},)"
      R"({"id":"e1","method":"POST","name":"Make user","url":"https://x.test/users","headers":[]},)"
      R"({"id":"g:/users","method":"DELETE","name":"Drop user","url":"https://x.test/users/1","headers":[]},)"
      R"({"method":"GET","name":"Orders","url":"https://x.test/orders","headers":[]}],"summary":"","kind":"OpenAPI"})";

  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open merged_app")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Backend")));
  auto listed = ui.wait_until("document.querySelectorAll('.endpoint').length === 4", 30s);
  ASSERT_TRUE(listed) << why(listed) << run(ui, "return document.querySelector('main').innerText;");
  EXPECT_EQ(run(ui, "return [...document.querySelectorAll('.endpoint .ep-name')].map((e) => e.innerText).sort();"),
            Json({"Drop user", "List users", "Make user", "Orders"}));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Try POST Make user")));
  ASSERT_TRUE(ui.wait_until("document.getElementById('req-method')?.value === 'POST'"));
  j.screenshot("listed");
}

// In a small window, beside the docked chat, each header of the tester is read whole: its name is not
// cut by the value beside it.
TEST(BackendJourneys, TheTestersHeaderNamesAreReadWholeInASmallWindow) {
  Journey j("backend-small-window");
  REQUIRE_JOURNEY(j);
  PetServer api;
  j.configure_provider();
  j.invoke("import_project", {{"path", j.make_project("pets_app").string()}});
  j.start();
  auto& ui = j.ui();
  ASSERT_TRUE(ui.set_window_size(960, 640));
  ASSERT_TRUE(ui.wait_until("innerWidth === 960", 10s));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("button", "Open pets_app")));
  ASSERT_TRUE(ui.click(*ui.wait_for_named("link", "Backend")));
  ASSERT_TRUE(ui.type(*ui.wait_for_named("textbox", "Or fetch one from an address"), api.base() + "/openapi.yaml"));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Fetch and import")));
  ASSERT_TRUE(ui.wait_until("document.querySelectorAll('.endpoint').length === 3", 30s));
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Try GET List pets")));
  ASSERT_TRUE(ui.wait_until("document.activeElement?.id === 'tester-title'"));
  // Three headers, the longest name a proxy's credential.
  ASSERT_TRUE(ui.click(*ui.find_named("button", "Add header")));
  ASSERT_TRUE(ui.type(*ui.find("#hdr-name-2"), "Proxy-Authorization"));
  ASSERT_TRUE(ui.script("document.getElementById('hdr-name-0').scrollIntoView({ block: 'center' }); return true;"));
  j.screenshot("tester");
  const Json cut = *ui.script(R"js(
    const c = document.createElement('canvas').getContext('2d');
    return [...document.querySelectorAll('[id^=hdr-]')].filter((i) => {
      const s = getComputedStyle(i);
      c.font = `${s.fontSize} ${s.fontFamily}`;
      const room = i.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
      return c.measureText(i.value || i.placeholder).width > room + 1;
    }).map((i) => `${i.id} ${i.value || i.placeholder} ${i.clientWidth}`);
  )js");
  EXPECT_EQ(cut, Json::array());
  EXPECT_EQ(*ui.script("return document.getElementById('hdr-value-2').type;"), "password");
}

}  // namespace
}  // namespace zorv::testing
