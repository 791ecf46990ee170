// Indexing end to end through the dispatcher with loopback registry and embeddings fakes, and the recall.
#include "docs/index.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "store/settings.h"
#include "support/app_fixture.h"
#include "support/fake_embeddings.h"
#include "support/fake_registry.h"
#include "support/temp_dir.h"
#include "test_paths.h"

namespace zorv::docs {
namespace {

using testing::FakeRegistry;

// Creates the parent folders first, so a lock file can land in a fresh temp project; binary mode
// writes the text byte for byte.
void write(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Builds a minimal pubspec.lock with one hosted, direct-main entry per pin, in the order given,
// then an sdks section. For {{"dio", "5.4.3"}} it yields a single dio block whose version line
// reads "5.4.3".
std::string pub_lock(const std::vector<std::pair<std::string, std::string>>& pins) {
  std::string s = "packages:\n";
  for (const auto& [name, version] : pins)
    s += "  " + name + ":\n    dependency: \"direct main\"\n    description:\n      name: " + name +
         "\n      url: \"https://pub.dev\"\n    source: hosted\n    version: \"" + version + "\"\n";
  return s + "sdks:\n  dart: \">=3.0.0 <4.0.0\"\n";
}

// Used as a pub package's description. The expected embedding input below repeats it verbatim.
const std::string kLongDescription =
    "A composable, streaming HTTP client for Dart with interceptors, cancellation and retries built in.";

// Points both pub and npm at one fake registry, with npm under its /npm prefix, so one request log
// shows both ecosystems in the order they were asked. Members are destroyed in reverse order, so
// app goes before the fakes it calls.
struct IndexFixture {
  FakeRegistry registry;
  testing::FakeEmbeddings embeddings;
  testing::TempDir project;
  std::unique_ptr<testing::AppFixture> app;

  IndexFixture() {
    Deployment d = testing::test_deployment();
    d.pub_registry_url = registry.base_url();
    d.npm_registry_url = registry.base_url() + "/npm";
    d.npm_site_url = "https://npm.site";
    app = std::make_unique<testing::AppFixture>(d);
    // The stored key and base URL send every embedding request to the fake, whose request log the
    // tests read.
    EXPECT_TRUE(put_setting(app->ctx().state, "ai.api_key", "sk-e"));
    EXPECT_TRUE(put_setting(app->ctx().state, "ai.base_url", embeddings.base_url()));
  }
  Reply index() { return app->call("docs_index", {{"projectPath", project.path().string()}}); }
  // Returns the docs_index_progress payloads seen since the last call and empties the sink. A
  // second run's events are then read apart from the first run's. Other events in the sink are
  // dropped too.
  std::vector<Json> progress() {
    std::vector<Json> out;
    for (const auto& e : app->sink().named("docs_index_progress")) out.push_back(e.payload);
    app->sink().clear();
    return out;
  }
};

TEST(DocsIndex, FetchesOnceEmbedsAndCountsThenServesFromCache) {
  IndexFixture s;
  write(s.project.path() / "pubspec.lock", pub_lock({{"dio", "5.4.3"}}));
  // The topics list holds a number between two strings; the expected input below lists only http
  // and network.
  s.registry.route("/api/packages/dio",
                   {200, FakeRegistry::pub_package("dio", "5.4.3", kLongDescription,
                                                   {{"homepage", "https://github.com/cfug/dio"},
                                                    {"topics", {"http", 7, "network"}}})
                             .dump()});
  Reply r = s.index();
  ASSERT_TRUE(r.ok) << r.value.dump();
  EXPECT_EQ(r.value, Json::parse(R"({"packages":1,"chunks":1,"indexed":1})"));
  // One resolve event with the package total, one fetch event per package carrying name@version
  // and a running count, and a closing done event.
  EXPECT_EQ(s.progress(), (std::vector<Json>{Json::parse(R"({"phase":"resolve","package":"","current":0,"total":1})"),
                                             Json::parse(R"({"phase":"fetch","package":"dio@5.4.3","current":1,"total":1})"),
                                             Json::parse(R"({"phase":"done","package":"","current":1,"total":1})")}));
  EXPECT_EQ(s.registry.requests(), std::vector<std::string>{"/api/packages/dio"});
  EXPECT_EQ(s.registry.compressed_answers(), 1u);  // and read decoded, below
  ASSERT_EQ(s.embeddings.requests().size(), 1u);
  const Json embedded = Json::parse(s.embeddings.requests()[0].body);
  // The embedded text joins these parts with newlines: the name, a line naming the ecosystem and
  // version, the description, the topics, and the homepage.
  EXPECT_EQ(embedded["input"], "dio\nDart/Flutter package `dio` version 5.4.3.\n" + kLongDescription +
                                   "\nTopics: http, network.\nDocs/homepage: https://github.com/cfug/dio");

  // The second run asks nobody.
  r = s.index();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value, Json::parse(R"({"packages":1,"chunks":1,"indexed":1})"));
  // Index 1 is the package's own event, after resolve. The unchanged request counts of both fakes
  // show that the cache answered.
  EXPECT_EQ(s.progress()[1]["phase"], "cached");
  EXPECT_EQ(s.registry.requests().size(), 1u);
  EXPECT_EQ(s.embeddings.requests().size(), 1u);
  // docs_status reports the stored counts without indexing anything.
  EXPECT_EQ(s.app->call("docs_status", {{"projectPath", s.project.path().string()}}).value,
            Json::parse(R"({"packages":1,"chunks":1,"indexed":1})"));
}

TEST(DocsIndex, FailedFetchesAreTriedAgainNextRun) {
  IndexFixture s;
  write(s.project.path() / "pubspec.lock", pub_lock({{"a_pkg", "1.0.0"}, {"b_pkg", "1.0.0"}, {"c_pkg", "1.0.0"}}));
  // A server error here, and below a 200 whose body is HTML rather than JSON; both count as failed
  // fetches.
  s.registry.route("/api/packages/a_pkg", {500, "{}"});
  s.registry.route("/api/packages/b_pkg", {200, "<html>not json</html>", "text/html"});
  // c_pkg has no route: 404.
  ASSERT_TRUE(s.index().ok);
  ASSERT_TRUE(s.index().ok);
  // Three requests in each run, so no failure was remembered as done. The status still counts all
  // three resolved packages, with no chunks and none indexed.
  EXPECT_EQ(s.registry.requests().size(), 6u);
  EXPECT_EQ(s.app->call("docs_status", {{"projectPath", s.project.path().string()}}).value,
            Json::parse(R"({"packages":3,"chunks":0,"indexed":0})"));
}

TEST(DocsIndex, NpmScopedNamesAndInvalidNames) {
  IndexFixture s;
  // "../etc" is not a valid package name. The request log below has no entry for it, and the
  // counts leave it out.
  write(s.project.path() / "package.json",
        R"({"dependencies":{"@react-navigation/native":"^6","../etc":"1","lodash":"^4"}})");
  write(s.project.path() / "package-lock.json",
        R"({"packages":{"node_modules/@react-navigation/native":{"version":"6.1.9"},
             "node_modules/../etc":{"version":"1"},"node_modules/lodash":{"version":"4.17.21"}}})");
  std::string readme = "# React Navigation\n";
  // A title line and three ## sections of 200 characters each, giving the README more than one
  // section to chunk.
  for (int i = 0; i < 3; ++i) readme += "## Part " + std::to_string(i) + "\n" + std::string(200, 'r') + "\n";
  // The scoped name's slash is sent encoded as %2F, which keeps the name a single path segment.
  s.registry.route("/npm/@react-navigation%2Fnative",
                   {200, FakeRegistry::npm_packument("@react-navigation/native", "Routing for React Native", readme, 200)
                             .dump()});
  // A 302 to another path. The client follows it, so both paths appear in the log, in order.
  s.registry.route("/npm/lodash", {302, "", "", {}, "/npm/lodash-moved"});
  s.registry.route("/npm/lodash-moved",
                   {200, FakeRegistry::npm_packument("lodash", "Lodash modular utilities " + std::string(80, 'u'), "")
                             .dump()});
  Reply r = s.index();
  ASSERT_TRUE(r.ok) << r.value.dump();
  EXPECT_EQ(s.registry.requests(),
            (std::vector<std::string>{"/npm/@react-navigation%2Fnative", "/npm/lodash", "/npm/lodash-moved"}));
  // Two packages, with the invalid name dropped; four chunks between them, and both indexed.
  EXPECT_EQ(r.value, Json::parse(R"({"packages":2,"chunks":4,"indexed":2})"));
}

// Reads a stored registry response from the source tree's support fixtures folder.
std::string registry_fixture(const std::string& name) {
  return testing::read_file(std::filesystem::path(ZORV_SOURCE_DIR) / "tests/support/fixtures/registry" / name);
}

// The registry's own packument of a package published without a README: it says so in the readme.
TEST(DocsIndex, TheRegistrysNoReadmeNoteIsNoDocumentation) {
  IndexFixture s;
  write(s.project.path() / "package.json", R"({"dependencies":{"not-licensed":"^1.0.0"}})");
  write(s.project.path() / "package-lock.json",
        R"({"lockfileVersion":3,"packages":{"node_modules/not-licensed":{"version":"1.0.0",
            "resolved":"https://registry.npmjs.org/not-licensed/-/not-licensed-1.0.0.tgz"}}})");
  s.registry.route("/npm/not-licensed", {200, registry_fixture("npm-not-licensed.json")});
  ASSERT_TRUE(s.index().ok);
  ASSERT_EQ(s.embeddings.requests().size(), 1u);
  // The input stops after the description. The registry's note about the missing README is not
  // embedded as documentation.
  EXPECT_EQ(Json::parse(s.embeddings.requests()[0].body)["input"],
            "not-licensed\nnpm package `not-licensed` version 1.0.0.\nan empty package without license metadata");
}

// A registry host that is down behind a proxy, or a network that drops what it carries: every
// connection closes without a word, except those asking for one of the targets given, which get an
// empty 404.
class SilentRegistry {
 public:
  // Binds the loopback address with port zero so the kernel picks a free port, then reads the
  // chosen port back with getsockname; base_url() is built on it.
  explicit SilentRegistry(std::set<std::string> answered) : answered_(std::move(answered)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(listener_, 16), 0);
    EXPECT_EQ(::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    port_ = ntohs(addr.sin_port);
    // Serves one connection at a time. It reads until the blank line that ends the headers or
    // until the peer stops, takes the request target between the first two spaces, and logs it. It
    // writes a 404 only for targets in answered_; every other connection is closed with nothing
    // sent.
    thread_ = std::thread([this] {
      for (;;) {
        const int conn = ::accept(listener_, nullptr, nullptr);
        // accept fails once the destructor shuts the listener down, and that ends the loop.
        if (conn < 0) return;
        std::string head;
        char buf[512];
        while (head.find("\r\n\r\n") == std::string::npos) {
          const auto n = ::recv(conn, buf, sizeof buf, 0);
          if (n <= 0) break;
          head.append(buf, static_cast<std::size_t>(n));
        }
        const auto start = head.find(' ') + 1;
        const std::string target = head.substr(start, head.find(' ', start) - start);
        {
          std::lock_guard l(mutex_);
          requests_.push_back(target);
        }
        if (answered_.contains(target)) {
          // Content-Length 0 and Connection: close let the client finish the reply without waiting
          // for more bytes.
          const std::string reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
          (void)::send(conn, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        ::close(conn);
      }
    });
  }
  // shutdown wakes the thread blocked in accept so that join can return. The descriptor is closed
  // only after join, once the thread no longer uses it.
  ~SilentRegistry() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Copies the log under the lock, because the server thread may be appending to it at the same
  // time.
  std::vector<std::string> requests() const {
    std::lock_guard l(mutex_);
    return requests_;
  }

 private:
  std::set<std::string> answered_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  // mutable so that the const requests() can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

// Each request to a registry that does not answer costs its time-outs: offline behind a proxy or
// with a hanging registry, a project's every package would hold the run that long.
TEST(DocsIndex, ARegistryThatTwiceInARowGaveNoAnswerIsNotAskedAgainInTheRun) {
  IndexFixture s;
  write(s.project.path() / "pubspec.lock",
        pub_lock({{"a_pkg", "1.0.0"}, {"b_pkg", "1.0.0"}, {"c_pkg", "1.0.0"}, {"d_pkg", "1.0.0"}, {"e_pkg", "1.0.0"}}));
  write(s.project.path() / "package.json", R"({"dependencies":{"left-pad":"^1"}})");
  write(s.project.path() / "package-lock.json", R"({"packages":{"node_modules/left-pad":{"version":"1.3.0"}}})");
  s.registry.route("/npm/left-pad",
                   {200, FakeRegistry::npm_packument("left-pad", "String left pad " + std::string(80, 'p'), "").dump()});
  // Only b_pkg gets an answer, a 404 for that name. Every other pub request meets a silent close.
  SilentRegistry pub({"/api/packages/b_pkg"});
  // Built from the settings the fixture stored, so embeddings still go to the fake.
  auto embed = memory::embedding_config(s.app->ctx().state, s.app->ctx().deployment);
  ASSERT_TRUE(embed);
  platform::HttpClient client;
  // Drives the run directly with its own registries: pub goes to the silent server, npm to the
  // fake registry.
  IndexRun run{s.app->ctx().state, s.app->sink(), client,
               Registries{pub.base_url(), s.registry.base_url() + "/npm", "https://npm.site"}, *embed, {}, nullptr};
  auto r = index_project_docs(run, s.project.path().string());
  ASSERT_TRUE(r);
  // b_pkg's answer (none for that name) starts the count again; d_pkg is the second silence after it.
  EXPECT_EQ(pub.requests(), (std::vector<std::string>{"/api/packages/a_pkg", "/api/packages/b_pkg",
                                                      "/api/packages/c_pkg", "/api/packages/d_pkg"}));
  // The silences stop only pub; npm's registry is still asked.
  EXPECT_EQ(s.registry.requests(), std::vector<std::string>{"/npm/left-pad"});
  // All six resolved packages are counted; left-pad alone has a chunk and is indexed.
  EXPECT_EQ(*r, (DocsStatus{6, 1, 1}));
  auto progress = s.progress();
  // Eight events: resolve, one per package in order, then done. e_pkg was never requested but
  // still gets its fetch event, at position 5 of 6.
  ASSERT_EQ(progress.size(), 8u);
  EXPECT_EQ(progress[5], Json::parse(R"({"phase":"fetch","package":"e_pkg@1.0.0","current":5,"total":6})"));
  EXPECT_EQ(progress[7]["phase"], "done");

  // The next run asks again.
  ASSERT_TRUE(index_project_docs(run, s.project.path().string()));
  // A fresh run starts with no count of silences; four more requests bring the total to eight.
  EXPECT_EQ(pub.requests().size(), 8u);
}

TEST(DocsIndex, AFailureInsideAPackagesInsertLeavesNoneOfItsRows) {
  IndexFixture s;
  write(s.project.path() / "package.json", R"({"dependencies":{"big":"1"}})");
  write(s.project.path() / "package-lock.json", R"({"packages":{"node_modules/big":{"version":"1.0.0"}}})");
  std::string readme;
  // Four sections, S0 to S3, of 200 characters each; the later count of 4 shows one chunk apiece.
  for (int i = 0; i < 4; ++i) readme += "## S" + std::to_string(i) + "\n" + std::string(200, 's') + "\n";
  s.registry.route("/npm/big", {200, FakeRegistry::npm_packument("big", "d", readme).dump()});
  {
    auto db = lock_db(s.app->ctx().state);
    // The trigger aborts the insert of the chunk whose heading ends in S2, the third of the four.
    ASSERT_TRUE((*db)->exec("CREATE TRIGGER fail_third BEFORE INSERT ON doc_chunks WHEN NEW.heading LIKE '%S2' "
                            "BEGIN SELECT RAISE(ABORT, 'injected'); END"));
  }
  ASSERT_TRUE(s.index().ok);
  // No rows of the package remain, not even those whose insert the trigger let through.
  EXPECT_EQ(s.app->call("docs_status", {{"projectPath", s.project.path().string()}}).value["chunks"], 0);
  {
    auto db = lock_db(s.app->ctx().state);
    ASSERT_TRUE((*db)->exec("DROP TRIGGER fail_third"));
  }
  ASSERT_TRUE(s.index().ok);  // not cached: fetched again, stored whole
  EXPECT_EQ(s.app->call("docs_status", {{"projectPath", s.project.path().string()}}).value["chunks"], 4);
}

TEST(DocsIndex, PubAndNpmPackagesOfOneNameAndVersionKeepTheirOwnChunks) {
  IndexFixture s;
  write(s.project.path() / "pubspec.lock", pub_lock({{"uuid", "4.0.0"}}));
  write(s.project.path() / "package.json", R"({"dependencies":{"uuid":"4"}})");
  write(s.project.path() / "package-lock.json", R"({"packages":{"node_modules/uuid":{"version":"4.0.0"}}})");
  s.registry.route("/api/packages/uuid", {200, FakeRegistry::pub_package("uuid", "4.0.0", kLongDescription).dump()});
  s.registry.route("/npm/uuid", {200, FakeRegistry::npm_packument("uuid", "RFC-compliant UUIDs " + std::string(90, 'x'), "").dump()});
  ASSERT_TRUE(s.index().ok);
  auto p = s.progress();
  EXPECT_EQ(p[1]["phase"], "fetch");
  EXPECT_EQ(p[2]["phase"], "fetch");  // not "cached" by the pub package's chunks
  // One request to each registry. Chunks are kept per ecosystem, not only per name and version.
  EXPECT_EQ(s.registry.requests().size(), 2u);
}

TEST(DocsIndex, BadProjectPathAndNoLockFiles) {
  IndexFixture s;
  // A missing folder fails with its path in the message and emits no progress.
  Reply r = s.app->call("docs_index", {{"projectPath", "/no/such/folder"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value["message"], "Project path not found: /no/such/folder");
  EXPECT_TRUE(s.progress().empty());
  // A real but empty project has no lock files, so resolve and done both report a total of zero.
  ASSERT_TRUE(s.index().ok);
  EXPECT_EQ(s.progress(), (std::vector<Json>{Json::parse(R"({"phase":"resolve","package":"","current":0,"total":0})"),
                                             Json::parse(R"({"phase":"done","package":"","current":0,"total":0})")}));
}

TEST(DocsRecall, TopThreeAboveTheThresholdWithCutTexts) {
  testing::AppFixture app;
  AppState& st = app.ctx().state;
  auto exec = [&](const std::string& sql) {
    auto db = lock_db(st);
    ASSERT_TRUE((*db)->exec(sql));
  };
  // With no rows at all, the block is empty rather than a bare header.
  EXPECT_EQ(docs_recall_block(st, "/p", {1.0f, 0.0f}), "");
  // Pins dio 5.0.0 for /p. The chunks below are recalled for /p through this pinning, and not for
  // /other.
  exec("INSERT INTO project_packages VALUES ('/p','flutter','dio','5.0.0',NULL)");
  // Stores a chunk whose two-part embedding is {score, 0}. Against the query {1, 0}, the first
  // part sets its rank, so the block lists best, second and third by 0.9, 0.5 and 0.3.
  auto add = [&](const std::string& heading, float score, const std::string& text) {
    const std::string blob = memory::encode_embedding(std::vector<float>{score, 0.0f});
    auto db = lock_db(st);
    // The heading fills two columns, followed by the text, a fixed source URL, the embedding blob
    // and a final 't'.
    auto ins = (*db)->prepare("INSERT INTO doc_chunks VALUES (?1,'flutter','dio','5.0.0',?2,?3,'https://u/dio',?4,'t')");
    ASSERT_TRUE(ins);
    ASSERT_TRUE(ins->bind(1, heading) && ins->bind(2, heading) && ins->bind(3, text) &&
                ins->bind_blob(4, blob.data(), blob.size()) && ins->run());
  };
  // t450 is exactly 450 bytes and comes back whole. t451 has two bytes beyond its 450 and comes
  // back as those first 450 bytes followed by a marker.
  const std::string t450(450, 'x'), t451 = std::string(450, 'y') + "\xC3\xA9";
  add("exact", 0.15f, "never");
  add("fourth", 0.2f, "no");
  add("best", 0.9f, t451);
  add("second", 0.5f, t450);
  add("third", 0.3f, "short");
  // Five rows, three shown: fourth and exact, the two lowest, are left out.
  const std::string block = docs_recall_block(st, "/p", {1.0f, 0.0f});
  const std::string header =
      "\n\n====\n\nVERSION-PINNED DOCS (recall)\n\nDocumentation for the EXACT package versions this project pins. "
      "Prefer these over your training knowledge \xE2\x80\x94 your weights may be stale or assume a different "
      "version. Match APIs to the versions shown.\n\n";
  // Pins the header's length in bytes, so any edit to its wording shows up here.
  EXPECT_EQ(header.size(), 240u);
  // Each entry is a bullet, the heading with its version, the text, and the source URL on an
  // indented line, followed by a blank line.
  EXPECT_EQ(block, header + "\xE2\x80\xA2 best (v5.0.0)\n" + std::string(450, 'y') +
                       "\xE2\x80\xA6\n  \xE2\x86\xB3 https://u/dio\n\n\xE2\x80\xA2 second (v5.0.0)\n" + t450 +
                       "\n  \xE2\x86\xB3 https://u/dio\n\n\xE2\x80\xA2 third (v5.0.0)\nshort\n  \xE2\x86\xB3 https://u/dio\n\n");
  // A project with no pinned packages recalls nothing.
  EXPECT_EQ(docs_recall_block(st, "/other", {1.0f, 0.0f}), "");
}

}  // namespace
}  // namespace zorv::docs
