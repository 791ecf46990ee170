// Patching a 5 MB file with a 500-line block whose indentation differs from the file, so the exact
// search fails and the line-by-line match decides. The reference is the plain candidate-by-candidate
// comparison, which turns quadratic on repetitive text.
//
// Patching an 8 MB file with 2,000 blocks (BM_ApplyManyBlocks), as written by the model: with the
// file's own indentation (the exact search finds them) or another (the line-by-line match decides).
// The reference in the same run is the way blocks were searched before the line index
// (BM_SearchEachBlockInTheRestReference): the rest of the file searched for every block.
#include <benchmark/benchmark.h>

#include <string.h>

#include <algorithm>
#include <optional>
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

// ---- many blocks ----

struct ManyBlocks {
  std::string file;
  std::string diff;
  std::vector<std::string> searches;  // each block's search text, as the patch uses it
};

// 8 MB of code-like lines; 2,000 blocks of three lines spread over the file, in order.
ManyBlocks make_many_blocks(bool file_indentation) {
  ManyBlocks in;
  std::vector<std::string> lines;
  while (in.file.size() < 8'000'000) {
    const std::size_t i = lines.size();
    lines.push_back("    final item" + std::to_string(i) + " = compute(" + std::to_string(i * 7) + ");");
    in.file += lines.back() + "\n";
  }
  constexpr std::size_t kBlocks = 2000;
  const std::size_t step = lines.size() / kBlocks;
  for (std::size_t b = 0; b < kBlocks; ++b) {
    std::string search;
    for (std::size_t k = b * step + 1; k < b * step + 4; ++k) {
      search += (file_indentation ? lines[k] : "  " + std::string(zorv::trim_white_space(lines[k]))) + "\n";
    }
    in.diff += "<<<<<<< SEARCH\n" + search + "=======\n    replaced(" + std::to_string(b) + ");\n>>>>>>> REPLACE\n";
    in.searches.push_back(std::move(search));
  }
  return in;
}

void BM_ApplyManyBlocks(benchmark::State& state) {
  const ManyBlocks in = make_many_blocks(state.range(0) != 0);
  for (auto _ : state) {
    auto r = zorv::worker::apply_search_replace(in.file, in.diff);
    if (!r) state.SkipWithError(r.error().text.c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.file.size()));
  state.SetLabel(state.range(0) ? "file's indentation" : "other indentation");
}

// How each block was found before the index: the exact text searched in the whole rest of the file,
// then whole lines compared after trimming (KMP over lines) from the cursor. Results are the same.
std::size_t search_each_block_in_the_rest(std::string_view file, const std::vector<std::string>& searches) {
  std::vector<std::size_t> starts;
  std::vector<std::string_view> trimmed;
  for (std::size_t pos = 0;;) {
    const auto nl = file.find('\n', pos);
    starts.push_back(pos);
    trimmed.push_back(zorv::trim_white_space(file.substr(pos, (nl == file.npos ? file.size() : nl) - pos)));
    if (nl == file.npos) break;
    pos = nl + 1;
  }
  std::size_t cursor = 0;
  for (const auto& search : searches) {
    if (const void* hit = ::memmem(file.data() + cursor, file.size() - cursor, search.data(), search.size())) {
      cursor = static_cast<std::size_t>(static_cast<const char*>(hit) - file.data()) + search.size();
      continue;
    }
    std::vector<std::string_view> pat;
    for (std::size_t pos = 0; pos < search.size();) {
      const auto nl = search.find('\n', pos);
      pat.push_back(zorv::trim_white_space(std::string_view(search).substr(pos, nl - pos)));
      pos = nl + 1;
    }
    std::vector<std::size_t> fail_at(pat.size(), 0);
    for (std::size_t i = 1, k = 0; i < pat.size(); ++i) {
      while (k > 0 && pat[i] != pat[k]) k = fail_at[k - 1];
      if (pat[i] == pat[k]) ++k;
      fail_at[i] = k;
    }
    std::optional<std::size_t> end;
    const std::size_t first = std::lower_bound(starts.begin(), starts.end(), cursor) - starts.begin();
    for (std::size_t i = first, k = 0; i < trimmed.size() && !end; ++i) {
      while (k > 0 && trimmed[i] != pat[k]) k = fail_at[k - 1];
      if (trimmed[i] == pat[k]) ++k;
      if (k == pat.size()) end = i + 1 < starts.size() ? starts[i + 1] : file.size();
    }
    if (!end) return std::string_view::npos;
    cursor = *end;
  }
  return cursor;
}

void BM_SearchEachBlockInTheRestReference(benchmark::State& state) {
  const ManyBlocks in = make_many_blocks(state.range(0) != 0);
  for (auto _ : state) {
    const std::size_t end = search_each_block_in_the_rest(in.file, in.searches);
    if (end == std::string_view::npos) state.SkipWithError("a block did not match");
    benchmark::DoNotOptimize(end);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.file.size()));
  state.SetLabel(state.range(0) ? "file's indentation" : "other indentation");
}

}  // namespace

BENCHMARK(BM_ApplyManyBlocks)->ArgName("file_indentation")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchEachBlockInTheRestReference)
    ->ArgName("file_indentation")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_ApplySearchReplace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaiveLineMatchReference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
