#pragma once
// The loop of a benchmark that builds a project document (map, graph) and writes its file: the
// build's node and edge counts and the written file's size go beside the time.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <filesystem>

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

// Pins the process, and the reference tools it starts later, to the core it runs on now, so the
// document build and its reference are timed on one core alike.
inline void pin_to_current_core() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
}

}  // namespace zorv::testing
