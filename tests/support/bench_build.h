#pragma once
// The loop of a benchmark that builds a project document (map, graph) and writes its file: the
// build's node and edge counts and the written file's size go beside the time.
#include <benchmark/benchmark.h>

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

}  // namespace zorv::testing
