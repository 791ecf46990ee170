// Documentation indexing of 100 npm packages whose packuments are 5 MB each (a large "versions" object)
// with 50-section READMEs, against a loopback registry and an embeddings fake answering in 5 ms: wall
// time, the program's own time (wall minus the fakes' delays), peak memory growth and request counts.
// Beside it, the packument reader's speed and nlohmann's whole-document parse of the same bytes.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "docs/fetch.h"
#include "docs/index.h"
#include "platform/events.h"
#include "store/db.h"
#include "support/temp_dir.h"

namespace {

using namespace zorv;

// Each embeddings request sleeps this long in the fake. The benchmark subtracts these delays from
// the wall time to get the program's own share.
constexpr int kPackages = 100;
constexpr auto kEmbedDelay = std::chrono::milliseconds(5);

// The README has 50 "##" sections, each with six lines of prose.
std::string readme() {
  std::string r = "# Package\n";
  for (int i = 0; i < 50; ++i) {
    r += "## Section " + std::to_string(i) + "\n";
    for (int k = 0; k < 6; ++k) r += "Some prose about the API, its options and a code sample `call(x)`.\n";
  }
  return r;
}

// The packument is built once. It adds versions, each with 20 dependencies, until the "versions"
// object dumps to at least 5,000,000 bytes. Each loop pass re-dumps the whole object, but this
// cost is paid only on the first call.
const std::string& packument() {
  static const std::string doc = [] {
    Json versions = Json::object();
    for (int i = 0; versions.dump().size() < 5'000'000; ++i) {
      Json v = {{"name", "pkg"}, {"version", "1.0." + std::to_string(i)}, {"description", "A version"},
                {"dependencies", Json::object()}, {"dist", {{"shasum", std::string(40, 'a')}, {"tarball", std::string(80, 't')}}}};
      for (int d = 0; d < 20; ++d) v["dependencies"]["dep-" + std::to_string(d)] = "^1.0." + std::to_string(d);
      versions["1.0." + std::to_string(i)] = v;
      if (i % 200 != 199) continue;
    }
    Json p = {{"_id", "pkg"}, {"name", "pkg"}, {"versions", versions}, {"description", "A package"}, {"readme", readme()}};
    return p.dump();
  }();
  return doc;
}

// GET requests under /npm/ return the same packument whatever package they name. POST requests to
// .../embeddings sleep for kEmbedDelay and return one 16-value embedding. Both count their
// requests atomically, because up to four pool threads serve them at once.
struct Server {
  httplib::Server http;
  std::thread thread;
  int port = 0;
  std::atomic<int> registry_requests{0}, embed_requests{0};
  Server() {
    http.Get(R"(/npm/.*)", [this](const httplib::Request&, httplib::Response& res) {
      ++registry_requests;
      res.set_content(packument(), "application/json");
    });
    http.Post(R"(.*/embeddings)", [this](const httplib::Request&, httplib::Response& res) {
      ++embed_requests;
      std::this_thread::sleep_for(kEmbedDelay);
      Json v = Json::array();
      for (int i = 0; i < 16; ++i) v.push_back(0.25);
      res.set_content(Json({{"data", Json::array({{{"embedding", v}}})}}).dump(), "application/json");
    });
    http.new_task_queue = [] { return new httplib::ThreadPool(4); };
    http.set_tcp_nodelay(true);
    // The port is bound before listening begins, and the constructor waits until the server runs.
    // This way no request is sent before the server can answer.
    port = http.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Server() {
    http.stop();
    thread.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
};

struct NullSink : platform::EventSink {
  void emit(std::string_view, const Json&) override {}
};

// VmHWM is the process's peak resident size in kB. stol skips the spaces after the colon and stops
// at " kB". The function returns 0 if the line is absent.
long peak_rss_kb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return 0;
}

// Each round builds a fresh database and a project listing pkg-0 to pkg-99 at 1.0.0, all with
// timing paused. Only the first index_project_docs call is inside the timed span.
void BM_IndexHundredPackages(benchmark::State& s) {
  (void)packument();
  Server server;
  for (auto _ : s) {
    s.PauseTiming();
    testing::TempDir dir, project;
    auto db = open_database(dir.path() / "zorv.db");
    AppState state(std::move(*db));
    Json manifest = {{"dependencies", Json::object()}}, lock = {{"packages", Json::object()}};
    for (int i = 0; i < kPackages; ++i) {
      manifest["dependencies"]["pkg-" + std::to_string(i)] = "1";
      lock["packages"]["node_modules/pkg-" + std::to_string(i)] = {{"version", "1.0.0"}};
    }
    std::ofstream(project.path() / "package.json") << manifest.dump();
    std::ofstream(project.path() / "package-lock.json") << lock.dump();
    NullSink sink;
    platform::HttpClient client;
    docs::IndexRun run{state, sink, client, {"", server.base() + "/npm", "https://npm.site"},
                       {"sk", server.base(), "m"}, {}, nullptr};
    server.registry_requests = 0;
    server.embed_requests = 0;
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long rss_before = peak_rss_kb();
    s.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    auto status = docs::index_project_docs(run, project.path().string());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    s.PauseTiming();
    // The delays are the embeddings request count times 5 ms. For example, 2,000 requests give 10
    // s. With 12 s of wall time, own_share is (12 − 10) / 12 ≈ 0.17.
    const double delays = server.embed_requests * std::chrono::duration<double>(kEmbedDelay).count();
    s.counters["wall_s"] = wall;
    s.counters["own_share"] = (wall - delays) / wall;
    s.counters["peak_growth_MB"] = static_cast<double>(peak_rss_kb() - rss_before) / 1024.0;
    s.counters["registry_requests"] = server.registry_requests.load();
    s.counters["embed_requests"] = server.embed_requests.load();
    // A failed run records -1 chunks.
    s.counters["chunks"] = status ? static_cast<double>(status->chunks) : -1;
    // A second run asks nobody.
    server.registry_requests = 0;
    server.embed_requests = 0;
    (void)docs::index_project_docs(run, project.path().string());
    s.counters["second_run_requests"] = server.registry_requests + server.embed_requests;
    s.ResumeTiming();
  }
}

void BM_ReadPackument(benchmark::State& s) {
  const std::string& doc = packument();
  for (auto _ : s) benchmark::DoNotOptimize(docs::read_packument(doc));
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * doc.size()));
}

void BM_JsonParseWholePackument(benchmark::State& s) {
  const std::string& doc = packument();
  for (auto _ : s) benchmark::DoNotOptimize(Json::parse(doc));
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * doc.size()));
}

}  // namespace

BENCHMARK(BM_IndexHundredPackages)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ReadPackument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParseWholePackument)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
