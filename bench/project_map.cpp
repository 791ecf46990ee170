// Project map build on a generated Flutter-like tree of 6,000 source files (~10 KB each) plus 500
// index.ts files that import "./index" and "../types", beside `ctags -R` on the same tree.
// Both run pinned to one core on a warm page cache.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "project_tree.h"
#include "projectmap/builder.h"
#include "projectmap/folder_view.h"
#include "support/bench_build.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using zorv::bench::generate;
using zorv::projectmap::build_project_map;

zorv::testing::TempDir* g_tree = nullptr;

void BM_ProjectMapBuild(benchmark::State& state) {
  const std::string root = g_tree->path().string();
  zorv::testing::time_document_build(state, [&] { return build_project_map(root); },
                                     g_tree->path() / ".zorv/project-map.json");
}

// project_map_get's reply from the stored map: the whole map (the reference) and the map by folder
// the panel draws from.
void BM_ProjectMapReply(benchmark::State& state) {
  const std::string root = g_tree->path().string();
  const auto view = state.range(0) != 0 ? zorv::projectmap::MapView::Folders : zorv::projectmap::MapView::Whole;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto m = zorv::projectmap::load_project_map(root);
    if (!m || !*m) return state.SkipWithError("no stored map");
    bytes = zorv::projectmap::map_view_text(**m, view).size();
  }
  state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}

int run_ctags(const std::string& root, bool with_kotlin) {
  std::vector<const char*> argv = {"ctags", "-R", "-f", "/dev/null", "--exclude=.zorv"};
  if (!with_kotlin) argv.push_back("--languages=-Kotlin");
  argv.push_back(root.c_str());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ctags", nullptr, nullptr, const_cast<char* const*>(argv.data()), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_CtagsRecursive(benchmark::State& state) {
  const std::string root = g_tree->path().string();
  for (auto _ : state)
    if (run_ctags(root, state.range(0) != 0) != 0) state.SkipWithError("ctags failed");
}

BENCHMARK(BM_ProjectMapBuild)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_ProjectMapReply)->ArgName("folders")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// ctags' Kotlin parser needs over a minute on this tree (about 0.1 s per file), so the whole-tree
// run goes once, and a run without Kotlin gives a second, steadier reference.
BENCHMARK(BM_CtagsRecursive)->ArgName("kotlin")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CtagsRecursive)->ArgName("kotlin")->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zorv::testing::pin_to_current_core();  // ctags inherits it

  zorv::testing::TempDir tree;
  g_tree = &tree;
  generate(tree.path());
  // The tree was just written, so it is in the page cache; one build warms the map file too.
  (void)build_project_map(tree.path().string());

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
