// A `flutter run` that announces readiness and then prints 200,000 lines of 80 bytes: time from the
// first to the last `flutter_run_log` event at a counting sink, through the whole path (pipe, line
// splitting, decoding, the marker test, the event's JSON). The reference, measured in the same run, is
// `wc -l` reading the same output through a pipe (its whole pipeline, process starts included).
//
// Figures: lines_per_s for each; the goal is at least 500,000 lines per second at the sink.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/runtime.h"
#include "support/fake_tools.h"
#include "support/temp_dir.h"
#include "webpreview/flutter_run.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kLines = 200000;

// 79 characters and the line feed.
const std::string kLine = "I/flutter ( 4242): frame 000042 rendered in 3.1ms, 0 jank, layer tree 17 nodes.";

struct Fixture {
  zorv::testing::TempDir dir;
  fs::path bin = dir / "bin";
  fs::path project = dir / "app";
  fs::path tool;
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";

  Fixture() {
    zorv::testing::write_file(project / "pubspec.yaml", "name: app\n");
    fs::create_directories(bin);
    tool = zorv::testing::write_fake_tool(
        bin, "flutter",
        "printf 'lib/main.dart is being served at http://127.0.0.1:1\\n'\n"
        "yes '" + kLine + "' | head -n " + std::to_string(kLines));
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  }
  ~Fixture() { ::setenv("PATH", old_path.c_str(), 1); }
};

class CountingSink final : public zorv::platform::EventSink {
 public:
  void emit(std::string_view, const zorv::Json& payload) override {
    const auto now = Clock::now();
    if (count_.fetch_add(1, std::memory_order_relaxed) == 0) first_ = now;
    if (payload["phase"] == "stopped") {
      last_ = now;
      stopped_.store(true, std::memory_order_release);
    }
  }
  void reset() {
    count_ = 0;
    stopped_ = false;
  }
  bool stopped() const { return stopped_.load(std::memory_order_acquire); }
  std::size_t count() const { return count_.load(); }
  double seconds() const { return std::chrono::duration<double>(last_ - first_).count(); }

 private:
  std::atomic<std::size_t> count_{0};
  std::atomic_bool stopped_{false};
  Clock::time_point first_, last_;
};

void BM_FlutterRunOutputToSink(benchmark::State& state) {
  Fixture f;
  zorv::platform::Runtime runtime;
  zorv::webpreview::WebPreviewRuntime previews;
  CountingSink sink;
  double total_seconds = 0;
  std::size_t total_lines = 0;
  for (auto _ : state) {
    sink.reset();
    auto r = zorv::webpreview::start_flutter_run(previews, runtime, sink, f.project.string(), "bench-device");
    if (!r) {
      state.SkipWithError(r.error().text.c_str());
      break;
    }
    while (!sink.stopped()) std::this_thread::sleep_for(1ms);
    state.SetIterationTime(sink.seconds());
    total_seconds += sink.seconds();
    total_lines += sink.count() - 1;  // without "stopped"
    zorv::webpreview::stop_flutter_run(previews, runtime, f.project.string());
    runtime.wait_idle(std::nullopt);
  }
  if (sink.count() != kLines + 2) state.SkipWithError("lines went missing");
  state.counters["lines_per_s"] = static_cast<double>(total_lines) / total_seconds;
}

void BM_WcLinesThroughAPipe(benchmark::State& state) {
  Fixture f;
  zorv::platform::ProcessSpec spec;
  spec.argv = {"/bin/sh", "-c", "'" + f.tool.string() + "' | wc -l"};
  double total_seconds = 0;
  std::size_t total_lines = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto out = zorv::platform::run_process(spec);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!out || std::stoul(out->stdout_text) != kLines + 1) {
      state.SkipWithError("wc did not count every line");
      break;
    }
    state.SetIterationTime(s);
    total_seconds += s;
    total_lines += kLines + 1;
  }
  state.counters["lines_per_s"] = static_cast<double>(total_lines) / total_seconds;
}

}  // namespace

BENCHMARK(BM_FlutterRunOutputToSink)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_WcLinesThroughAPipe)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
