// search_project_files over a 20,000-file tree in which nothing matches, beside grep -rF over the same
// tree in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/process.h"
#include "support/temp_dir.h"
#include "worker/file_tools.h"

namespace {

namespace fs = std::filesystem;

// A token that no generated line contains, so both searches read every byte of all files and find
// nothing.
constexpr std::string_view kNeedle = "zorvNeverPresentToken";

// 20 folders × 10 subfolders × 100 files gives the 20,000 files, each with the same 60-line body;
// bytes totals them for the throughput figure.
struct Tree {
  zorv::testing::TempDir dir;
  std::size_t bytes = 0;
  Tree() {
    std::string body;
    for (int l = 0; l < 60; ++l)
      body += "  final widget" + std::to_string(l) + " = Container(child: Text('row " + std::to_string(l) + "'));\n";
    for (int a = 0; a < 20; ++a)
      for (int b = 0; b < 10; ++b)
        for (int f = 0; f < 100; ++f) {
          const auto p = dir / ("lib" + std::to_string(a)) / ("sub" + std::to_string(b)) / ("file" + std::to_string(f) + ".dart");
          zorv::testing::write_file(p, body);
          bytes += body.size();
        }
  }
};

// Built on first call, outside both timed loops, and shared by the two benchmarks.
Tree& tree() {
  static Tree t;
  return t;
}

void BM_SearchProjectFiles(benchmark::State& state) {
  auto& t = tree();
  // The pattern is parsed once before the loop, so only the search is timed.
  const auto pattern = zorv::worker::parse_search_pattern(kNeedle);
  for (auto _ : state) {
    auto hits = zorv::worker::search_project_files(t.dir.path(), t.dir.path(), pattern, "");
    // Any hit means the needle was found, so the run is marked as an error.
    if (!hits.empty()) state.SkipWithError("unexpected match");
    benchmark::DoNotOptimize(hits);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.bytes));
  // 20,000 is the tree's file count, reported as a rate over the measured time.
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 20000, benchmark::Counter::kIsRate);
}

void BM_GrepRfReference(benchmark::State& state) {
  auto& t = tree();
  zorv::platform::ProcessSpec spec;
  spec.argv = {"grep", "-rF", std::string(kNeedle), t.dir.path().string()};
  for (auto _ : state) {
    auto r = zorv::platform::run_process(spec);
    // grep exits 1 when nothing matches, so any other code, whether a match or an error, marks the
    // run as failed.
    if (!r || r->status.code != 1) state.SkipWithError("grep found something or failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.bytes));
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 20000, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_SearchProjectFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrepRfReference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
