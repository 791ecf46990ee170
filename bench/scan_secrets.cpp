// scan_secrets on a 10 KB prompt, on 1 MiB of prose and code without secrets, and on 0.5 MiB and 1 MiB
// holding 10,000 and 20,000 fake credentials, beside an RE2::Set of the same token patterns matched
// over the same texts (it only says which patterns occur; the scan also places and names each one).
// Goals: under 50 µs for the prompt, at least 500 MB/s without secrets, and at most 2.2 times the time
// when the findings double. mask_secrets on 1 MiB and 4 MiB of the same density (20,000 and 80,000
// findings), timed side by side: at most 4 times the time for 4 times the text; the same through a
// whole zorv-invoke answering backend_summarize.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <re2/re2.h>
#include <re2/set.h>

#include <string>
#include <vector>

#include <fstream>

#include "base/json.h"
#include "scanner/scanner.h"
#include "support/bench_build.h"
#include "support/fake_provider.h"
#include "support/process_figure.h"
#include "support/temp_dir.h"

namespace {

constexpr std::string_view kProse[] = {
    "The login screen should remember the last user and show a spinner while the request runs. ",
    "When the list is empty we want a friendly illustration instead of a blank page, like on the web. ",
    "Please move the colours into the theme file; the designers changed the primary shade again. ",
    "Tests for the cart fail on CI only, probably because of the time zone of the runner. ",
    "Ünïcode names such as Zoë and Łukasz must sort the same way as on the server. ",
};
constexpr std::string_view kCode[] = {
    "  final items = await repository.fetchItems(page: page, size: 20);\n",
    "  if (items.isEmpty) return const EmptyState();\n",
    "  Widget build(BuildContext context) => Scaffold(body: ListView(children: rows));\n",
    "  const padding = EdgeInsets.symmetric(horizontal: 16, vertical: 8);\n",
    "  setState(() => loading = false);\n",
    "  // Rows are rebuilt only when the filter changes.\n",
    "export const selectVisible = (state) => state.items.filter((i) => i.visible);\n",
};

std::string fill_to(std::string text, std::size_t size) {
  std::size_t i = 0;
  while (text.size() < size) {
    text += kProse[i % std::size(kProse)];
    if (i % 3 == 2) text += '\n';
    text += kCode[i % std::size(kCode)];
    ++i;
  }
  text.resize(size);
  return text;
}

// Distinct token tails: a counter spelled in letters and digits.
std::string tail(std::size_t n, std::size_t width) {
  static constexpr std::string_view kChars = "Q7x2Lm9Pz4Rk8Tn3Wv6Yb1Hc5Jd0FgAsEu";
  std::string out;
  for (std::size_t i = 0; i < width; ++i) {
    out += kChars[(n + i * 11) % kChars.size()];
    n /= (i % 3 == 2) ? kChars.size() : 1;
  }
  return out;
}

// One fake credential of several kinds, distinct for each n, with a little prose around it.
std::string credential(std::size_t n) {
  const std::string t = tail(n, 20) + std::to_string(n);
  switch (n % 6) {
    case 0: return "use ghp_" + t + " here\n";
    case 1: return "key sk-proj-" + t + " now\n";
    case 2: return "jwt eyJ" + t + ".eyJ" + t + "." + t + "\n";
    case 3: return "db postgres://app:" + t + "@db/main\n";
    case 4: return "API_TOKEN=" + t + "\n";
    default: return "aws AKIA" + t + " ok\n";
  }
}

std::string with_credentials(std::size_t count, std::size_t first, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += credential(first + i);
  return fill_to(std::move(text), size);
}

const std::vector<std::string>& texts() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> t;
    std::string prompt = fill_to("Deploy the app with API_TOKEN=" + tail(1, 24) + " to staging.\n", 10 * 1000);
    t.push_back(std::move(prompt));
    t.push_back(fill_to({}, std::size_t{1} << 20));
    t.push_back(with_credentials(10000, 0, std::size_t{1} << 19));
    // The same density twice over: the first half's kinds with fresh values, then the second half.
    t.push_back(with_credentials(10000, 0, std::size_t{1} << 19) + with_credentials(10000, 10000, std::size_t{1} << 19));
    return t;
  }();
  return all;
}

constexpr const char* kTextNames[] = {"prompt_10KB", "prose_code_1MiB", "tokens_10k_0.5MiB", "tokens_20k_1MiB"};

void BM_ScanSecrets(benchmark::State& state) {
  const std::string& text = texts()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(kTextNames[state.range(0)]);
  std::size_t findings = 0;
  for (auto _ : state) {
    auto found = zorv::scanner::scan_secrets(text);
    findings = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_ScanSecrets)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// 512 KiB pieces of 10,000 fresh credentials each.
const std::string& masking_text(std::size_t mib) {
  static std::string texts[5];
  std::string& t = texts[mib];
  if (t.empty())
    for (std::size_t half = 0; half < 2 * mib; ++half) t += with_credentials(10000, half * 10000, std::size_t{1} << 19);
  return t;
}

// The 1 MiB and 4 MiB texts in each iteration: small_ms and large_ms side by side, and their ratio.
void BM_MaskSecrets(benchmark::State& state) {
  const std::string& small = masking_text(1);
  const std::string& large = masking_text(4);
  state.SetLabel("1MiB vs 4MiB");
  zorv::testing::time_scaling(
      state, [&] { benchmark::DoNotOptimize(zorv::scanner::mask_secrets(small, zorv::scanner::kSecretMask)); },
      [&] { benchmark::DoNotOptimize(zorv::scanner::mask_secrets(large, zorv::scanner::kSecretMask)); });
}
BENCHMARK(BM_MaskSecrets)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same two texts as specifications given to backend_summarize through a whole zorv-invoke process
// (start-up, the argument read, the layout, the masking, the request to a loopback provider, the
// reply), side by side.
void BM_MaskingThroughBackendSummary(benchmark::State& state) {
  static zorv::testing::TempDir dir;
  zorv::testing::FakeProvider provider;
  const auto command_file = [&](std::size_t mib) {
    const auto path = dir.path() / ("summarize-" + std::to_string(mib) + ".jsonl");
    std::ofstream(path) << zorv::Json{{"cmd", "backend_summarize"}, {"args", {{"spec", masking_text(mib)}}}}.dump() << '\n';
    return path.string();
  };
  const std::string small = command_file(1), large = command_file(4);
  const std::vector<std::pair<std::string, std::string>> env{{"ZORV_DEFAULT_PROVIDER_BASE_URL", provider.base_url()}};
  const std::string invoke = zorv::testing::sibling_program("zorv-invoke").string();
  const auto run = [&](const std::string& commands) {
    provider.push(zorv::testing::openai_completion("A summary."));
    const auto figure = zorv::testing::time_process(
        {"sh", "-c", "exec \"$0\" --data-dir \"$1\" --wait 60 < \"$2\"", invoke, (dir.path() / "data").string(), commands},
        {}, env);
    if (figure.exit_status != 0) state.SkipWithError("the process failed");
  };
  state.SetLabel("1MiB vs 4MiB");
  zorv::testing::time_scaling(state, [&] { run(small); }, [&] { run(large); });
}
BENCHMARK(BM_MaskingThroughBackendSummary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same token patterns as one RE2::Set, matched over the whole text.
const re2::RE2::Set& reference_set() {
  static const re2::RE2::Set* set = [] {
    re2::RE2::Options options;
    options.set_max_mem(std::int64_t{1} << 30);
    auto* s = new re2::RE2::Set(options, re2::RE2::UNANCHORED);
    const std::string tail = R"([^\s"',]{8})";
    for (const char* prefix : {"sk-proj-", "sk-ant-", "sk-", "AIza", "ghp_", "gho_", "github_pat_", "xoxb-", "xoxp-",
                               "AKIA", "sk_live_", "sk_test_", "pk_live_", "SG\\.", "SK", "npm_"})
      s->Add(std::string(prefix) + tail, nullptr);
    s->Add(R"(eyJ[A-Za-z0-9_=-]{3,}\.[A-Za-z0-9_=-]{6,}\.[A-Za-z0-9_=-]{6,})", nullptr);
    s->Add(R"((?:postgres|postgresql|mysql|mongodb|mongodb\+srv|redis|amqp)://[^\s"',]*@)", nullptr);
    s->Add(R"(-----BEGIN[^\n]*PRIVATE KEY-----)", nullptr);
    s->Add(R"((?i)(?:key|token|secret|passw(?:or)?d|pwd|credential|api|auth|bearer|private)[^\n=:]*[=:][ \t"']*[^\s"']{6})",
           nullptr);
    s->Compile();
    return s;
  }();
  return *set;
}

void BM_Re2SetReference(benchmark::State& state) {
  const std::string& text = texts()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(kTextNames[state.range(0)]);
  const auto& set = reference_set();
  std::vector<int> matched;
  for (auto _ : state) {
    matched.clear();
    benchmark::DoNotOptimize(set.Match(text, &matched));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["patterns"] = static_cast<double>(matched.size());
}
BENCHMARK(BM_Re2SetReference)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

// The allocator keeps freed memory instead of handing it back after each iteration: otherwise glibc's
// trimming decides, by how a run happens to sit against its thresholds, whether an iteration pays
// fresh page faults, and the doubling figure measures that instead of the scan.
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
