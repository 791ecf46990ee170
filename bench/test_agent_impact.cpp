// The test agent's impact analysis over 6,000 changed files of about 10 KB given by the UI (role, a
// containment check and a line count each), beside `grep -c ''` counting the lines of the same files
// in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/temp_dir.h"
#include "test_agent/impact.h"

namespace {

namespace fs = std::filesystem;

// The number of changed files, checked against the analysis result and used for the files/s rate.
constexpr int kFiles = 6000;

struct Project {
  zorv::testing::TempDir dir;
  std::vector<std::string> files;
  std::size_t bytes = 0;
  Project() {
    std::string body;
    // One line is added at a time until the body reaches 10,000 bytes. Each line carries a
    // non-ASCII é, so byte and character counts differ.
    for (int l = 0; body.size() < 10'000; ++l)
      body += "  final widget" + std::to_string(l) + " = Container(child: Text('row \u00e9 " + std::to_string(l) + "'));\n";
    // i % 6 rotates over six folders, giving 1,000 files in each.
    const char* folders[] = {"lib/services", "lib/screens", "lib/models", "lib/router", "lib/widgets", "lib/state"};
    for (int i = 0; i < kFiles; ++i) {
      // Paths stay relative to the project root, which analyze_impact receives as its root and
      // grep gets as its working directory.
      const std::string rel = std::string(folders[i % 6]) + "/file_" + std::to_string(i) + ".dart";
      zorv::testing::write_file(dir / rel, body);
      files.push_back(rel);
      bytes += body.size();
    }
  }
};

Project& project() {
  static Project p;
  return p;
}

void report(benchmark::State& state, const Project& p) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.bytes));
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFiles, benchmark::Counter::kIsRate);
}

void BM_AnalyzeImpact(benchmark::State& state) {
  auto& p = project();
  // Copied into an optional once, outside the loop, so the copy is not timed.
  const std::optional<std::vector<std::string>> files = p.files;
  for (auto _ : state) {
    auto r = zorv::test_agent::analyze_impact(p.dir.path(), files);
    // A result with fewer or more than 6,000 files, or with no lines counted for the last file,
    // marks the run as an error.
    if (r.changed_files.size() != kFiles || r.changed_files.back().lines_added == 0)
      state.SkipWithError("files were not counted");
    benchmark::DoNotOptimize(r);
  }
  report(state, p);
}

void BM_GrepCountLinesReference(benchmark::State& state) {
  auto& p = project();
  zorv::platform::ProcessSpec spec;
  // The empty pattern matches every line, so grep -c prints each file's line count. All 6,000
  // paths go on one command line, so each iteration is one process.
  spec.argv = {"grep", "-c", ""};
  spec.argv.insert(spec.argv.end(), p.files.begin(), p.files.end());
  spec.cwd = p.dir.path();
  for (auto _ : state) {
    auto r = zorv::platform::run_process(spec);
    if (!r || !r->success()) state.SkipWithError("grep failed");
  }
  report(state, p);
}

}  // namespace

BENCHMARK(BM_AnalyzeImpact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrepCountLinesReference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
