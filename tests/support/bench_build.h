#pragma once
// The loop of a benchmark that builds a project document (map, graph) and writes its file: the
// build's node and edge counts and the written file's size go beside the time.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>

namespace zorv::testing {

template <class Build>
void time_document_build(benchmark::State& state, Build&& build, const std::filesystem::path& written) {
  std::size_t nodes = 0, edges = 0;
  for (auto _ : state) {
    const auto& built = build();
    if (!built) {
      state.SkipWithError(built.error().text.c_str());
      return;
    }
    nodes = built->nodes.size();
    edges = built->edges.size();
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["edges"] = static_cast<double>(edges);
  state.counters["json_MB"] = static_cast<double>(std::filesystem::file_size(written)) / 1e6;
}

// A work's cost on a small input and on one `factor` times as large, timed one after the other in
// each iteration so that both figures come from the same moments of a busy machine: the best time of
// each goes beside the other with their ratio (linear work keeps it near `factor`). The iteration's
// time is the large input's. Each runs once untimed first, so neither pays for growing the heap.
template <class Small, class Large>
void time_scaling(benchmark::State& state, Small&& small, Large&& large) {
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](auto&& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  small();
  large();
  double best_small = std::numeric_limits<double>::infinity(), best_large = best_small;
  for (auto _ : state) {
    best_small = std::min(best_small, seconds(small));
    const double l = seconds(large);
    best_large = std::min(best_large, l);
    state.SetIterationTime(l);
  }
  state.counters["small_ms"] = best_small * 1e3;
  state.counters["large_ms"] = best_large * 1e3;
  state.counters["ratio"] = best_large / best_small;
}

// Pins the process, and the reference tools it starts later, to the core it runs on now, so the
// document build and its reference are timed on one core alike.
inline void pin_to_current_core() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
}

}  // namespace zorv::testing
