// Parsing replies that are almost all tool-call openers, as a cut-off or hostile reply may be:
// 1 MB of "<invoke " without any ">", and the same openers ended by one late ">" and "name". Each
// size beside a plain pass over the same text in the same run (the visible-prefix rule, which reads
// the reply once per markup pattern), so linear growth shows as a constant ratio.
#include <benchmark/benchmark.h>

#include <string>

#include "worker/parser.h"

namespace {

std::string openers(std::size_t size, bool late_name) {
  std::string s;
  while (s.size() < size) s += "<invoke ";
  if (late_name) s += "name='read_file'><path>a</path></invoke>";
  return s;
}

void BM_ParseOpeners(benchmark::State& state) {
  const std::string reply = openers(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(zorv::worker::parse_tool_calls(reply));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

void BM_PlainPassReference(benchmark::State& state) {
  const std::string reply = openers(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(zorv::worker::find_tool_markup_start(reply));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

}  // namespace

BENCHMARK(BM_ParseOpeners)
    ->ArgNames({"bytes", "late_name"})
    ->ArgsProduct({{256 << 10, 512 << 10, 1 << 20}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPassReference)
    ->ArgNames({"bytes", "late_name"})
    ->ArgsProduct({{256 << 10, 512 << 10, 1 << 20}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
