// clean_command_output on 200 MB of build-log-like output (colour codes, progress bars rewritten
// with carriage returns, repeated lines, a few key lines), beside a naive version that follows the
// steps literally with a copy of every line at each step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "worker/output_cleaner.h"
#include "base/text.h"

namespace {

// The text is built once, on the first call, and shared by both benchmarks. The loop stops at the
// first line that takes it to 200 MiB (209,715,200 bytes). The 205 MiB reserve leaves room for
// that last short line and the trailer, so the string is never reallocated while it grows.
const std::string& input() {
  static const std::string text = [] {
    std::string t;
    t.reserve(205u << 20);
    std::size_t i = 0;
    while (t.size() < (200u << 20)) {
      // The counter cycles through eight kinds of line. Cases 2 and 3 write the same line, so
      // every cycle holds a run of two identical lines for the collapsing step. Case 1 holds a
      // progress bar rewritten with carriage returns.
      switch (i % 8) {
        case 0: t += "\x1b[1m[" + std::to_string(i % 100) + "%]\x1b[0m Building CXX object src/module" + std::to_string(i) + ".cpp.o\n"; break;
        case 1: t += "Downloading 10%\rDownloading 55%\rDownloading 100%\r\n"; break;
        case 2:
        case 3: t += "Resolving dependencies...\n"; break;
        case 4: t += "  compiling lib/widgets/item_" + std::to_string(i) + ".dart to kernel\n"; break;
        case 5: t += "\x1b[33mwarning:\x1b[0m unused variable 'x" + std::to_string(i) + "'\n"; break;
        case 6: t += "Note: Some input files use unchecked or unsafe operations.\n"; break;
        default: t += "> Task :app:compileDebugKotlin UP-TO-DATE\n"; break;
      }
      ++i;
    }
    // The trailer has no final newline, so naive_split keeps it as the last line. If
    // read_exit_code reports a non-zero code from it, naive_clean keeps 12 head lines and 40 tail
    // lines instead of 8 and 24.
    t += "\nCommand exited with code 1.";
    return t;
  }();
  return text;
}

// Each line is copied out, and one trailing '\r' is dropped from it. A final '\n' adds no empty
// element, because the loop ends when pos reaches the size. For example, "a\r\nb" gives {"a","b"}
// and "a\n" gives {"a"}. Empty input gives an empty vector.
std::vector<std::string> naive_split(const std::string& s) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < s.size()) {
    auto nl = s.find('\n', pos);
    if (nl == std::string::npos) {
      out.push_back(s.substr(pos));
      break;
    }
    std::string line = s.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    pos = nl + 1;
  }
  return out;
}

// Lines are joined with '\n' between them and none after the last. Each split(join(...)) round
// trip in naive_clean therefore copies every line again.
std::string naive_join(const std::vector<std::string>& v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += "\n";
    out += v[i];
  }
  return out;
}

std::string naive_clean(const std::string& text) {
  const auto code = zorv::read_exit_code(text);
  const bool failed = code && *code != 0;
  const std::size_t head = failed ? 12 : 8, tail = failed ? 40 : 24;
  std::string stripped;
  // For ESC '[' the index skips to the first letter, and the loop's ++i then skips that letter.
  // For "\x1b[33m" this drops all five bytes. Any other ESC drops itself and the byte after it.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\x1b') {
      stripped += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '[') {
      i += 2;
      while (i < text.size() && !std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
    } else {
      ++i;
    }
  }
  std::vector<std::string> lines;
  for (auto& l : naive_split(stripped)) {
    // Only the text after the last remaining '\r' is kept. "Downloading 10%\rDownloading
    // 55%\rDownloading 100%" becomes "Downloading 100%".
    auto cr = l.rfind('\r');
    lines.push_back(cr == std::string::npos ? l : l.substr(cr + 1));
  }
  lines = naive_split(naive_join(lines));
  std::vector<std::string> collapsed;
  // j moves past every line equal to lines[i]. push_collapsed_line receives the run length, for
  // example 2 for the pair written by cases 2 and 3.
  for (std::size_t i = 0; i < lines.size();) {
    std::size_t j = i + 1;
    while (j < lines.size() && lines[j] == lines[i]) ++j;
    zorv::worker::push_collapsed_line(collapsed, lines[i], j - i);
    i = j;
  }
  lines = naive_split(naive_join(collapsed));
  // Output of 60 lines or fewer is returned whole.
  if (lines.size() <= 60) return naive_join(lines);
  std::vector<std::string> kept(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(head));
  // Above 60 lines, the size minus the tail is always at least 21, which exceeds either head. The
  // max only keeps the tail from overlapping the head.
  const std::size_t tail_start = std::max(lines.size() - tail, head);
  std::size_t shown = 0, hidden = 0;
  for (std::size_t i = head; i < tail_start; ++i) {
    // A middle line is kept if its lowercase copy contains any keyword. Every other middle line is
    // counted as hidden.
    std::string lower = lines[i];
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    bool key = false;
    for (auto k : zorv::worker::kTokenSaverKeywords) key = key || lower.find(k) != std::string::npos;
    if (key) {
      kept.push_back(lines[i]);
      ++shown;
    } else {
      ++hidden;
    }
  }
  if (hidden) kept.push_back("… [Token Saver: " + std::to_string(hidden) + " routine lines hidden, " + std::to_string(shown) + " key lines kept] …");
  kept.insert(kept.end(), lines.begin() + static_cast<std::ptrdiff_t>(tail_start), lines.end());
  return naive_join(kept);
}

void BM_CleanCommandOutput(benchmark::State& state) {
  const auto& text = input();
  for (auto _ : state) benchmark::DoNotOptimize(zorv::worker::clean_command_output(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_NaiveCleanReference(benchmark::State& state) {
  const auto& text = input();
  // The two outputs are compared once, before timing, so a mismatch is reported rather than timed.
  if (naive_clean(text) != zorv::worker::clean_command_output(text)) state.SkipWithError("naive version disagrees");
  for (auto _ : state) benchmark::DoNotOptimize(naive_clean(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_CleanCommandOutput)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NaiveCleanReference)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
