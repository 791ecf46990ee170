// Patching a 5 MB file with a 500-line block whose indentation differs from the file, so the exact
// search fails and the line-by-line match decides. The reference is the plain candidate-by-candidate
// comparison, which turns quadratic on repetitive text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/utf8.h"
#include "worker/file_tools.h"

namespace {

struct Input {
  std::string file;
  std::string diff;
};

// Typical: code-like lines, the block near the end. Repetitive: 5 MB of one line with the block of
// 499 copies of it and one distinct line, the worst case for the plain comparison.
Input make_input(bool repetitive) {
  Input in;
  std::vector<std::string> block;
  std::size_t i = 0;
  while (in.file.size() < 5'000'000) {
    std::string line = repetitive ? "    value = 0;" : "    final item" + std::to_string(i) + " = compute(" + std::to_string(i * 7) + ");";
    in.file += line + "\n";
    ++i;
  }
  const std::size_t lines = i;
  if (repetitive) {
    for (int k = 0; k < 499; ++k) block.push_back("value = 0;");
    block.push_back("done();");
    in.file += "    done();\n";
  } else {
    for (std::size_t k = lines - 600; k < lines - 100; ++k)
      block.push_back("  final item" + std::to_string(k) + " = compute(" + std::to_string(k * 7) + ");");
  }
  in.diff = "<<<<<<< SEARCH\n";
  for (const auto& b : block) in.diff += b + "\n";
  in.diff += "=======\n    replaced();\n>>>>>>> REPLACE\n";
  return in;
}

// What the match would cost without the linear scan: every candidate line compared afresh.
std::size_t naive_line_match(std::string_view old_text, std::string_view search) {
  std::vector<std::string_view> old_lines, pat;
  auto split = [](std::string_view s, std::vector<std::string_view>& out) {
    std::size_t pos = 0;
    for (;;) {
      auto nl = s.find('\n', pos);
      out.push_back(zorv::trim_white_space(s.substr(pos, nl == std::string_view::npos ? s.npos : nl - pos)));
      if (nl == std::string_view::npos) break;
      pos = nl + 1;
    }
  };
  split(old_text, old_lines);
  split(search, pat);
  if (!pat.empty() && pat.back().empty()) pat.pop_back();
  for (std::size_t c = 0; c + pat.size() <= old_lines.size(); ++c) {
    std::size_t k = 0;
    while (k < pat.size() && old_lines[c + k] == pat[k]) ++k;
    if (k == pat.size()) return c;
  }
  return std::string_view::npos;
}

std::string search_text_of(const std::string& diff) {
  const auto start = diff.find('\n') + 1;
  return diff.substr(start, diff.find("=======") - start);
}

void BM_ApplySearchReplace(benchmark::State& state) {
  const Input in = make_input(state.range(0) != 0);
  for (auto _ : state) {
    auto r = zorv::worker::apply_search_replace(in.file, in.diff);
    if (!r) state.SkipWithError(r.error().text.c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.file.size()));
  state.SetLabel(state.range(0) ? "repetitive" : "typical");
}

void BM_NaiveLineMatchReference(benchmark::State& state) {
  const Input in = make_input(state.range(0) != 0);
  const std::string search = search_text_of(in.diff);
  for (auto _ : state) benchmark::DoNotOptimize(naive_line_match(in.file, search));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.file.size()));
  state.SetLabel(state.range(0) ? "repetitive" : "typical");
}

}  // namespace

BENCHMARK(BM_ApplySearchReplace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaiveLineMatchReference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
