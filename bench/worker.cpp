// The worker's own costs: building the system prompt on a large project, with and without a saved
// project map, each beside the bare file work it cannot avoid (reading the saved map; reading every
// source file once).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/clock.h"
#include "platform/http.h"
#include "support/fake_provider.h"
#include "worker/loop.h"
#include "worker/provider.h"
#include "worker/runtime.h"
#include "projectmap/map_reader.h"
#include "projectmap/model.h"
#include "support/task_fixture.h"
#include "toolchain/snapshot.h"
#include "worker/prompt.h"
#include "store/settings.h"

namespace {

using namespace zorv;
using testing::TaskFixture;
using testing::TempDir;
using testing::write_file;

constexpr int kFiles = 5000;

// 5,000 Dart files in 100 feature folders, each with a class, a few methods and an import.
const TempDir& large_project() {
  static const auto dir = [] {
    auto holder = std::make_unique<TempDir>();
    TempDir& d = *holder;
    write_file(d / "pubspec.yaml",
               "name: big_app\nenvironment:\n  sdk: '>=3.0.0 <4.0.0'\ndependencies:\n  flutter:\n    sdk: flutter\n"
               "  flutter_riverpod: ^2.4.0\n");
    for (int i = 0; i < kFiles; ++i) {
      const auto feature = "feature_" + std::to_string(i / 50);
      const auto name = "widget_" + std::to_string(i);
      std::string body = "import 'package:big_app/" + feature + "/widget_" + std::to_string(i / 50 * 50) + ".dart';\n\n";
      body += "class Widget" + std::to_string(i) + " extends StatelessWidget {\n";
      for (int m = 0; m < 4; ++m) body += "  void method" + std::to_string(m) + "() {\n    print('x');\n  }\n";
      body += "}\n";
      write_file(d / ("lib/features/" + feature + "/" + name + ".dart"), body);
    }
    return holder;
  }();
  return *dir;
}

TaskFixture& app() {
  static const auto fixture = [] {
    auto f = std::make_unique<TaskFixture>();
    // A fresh snapshot: no background probe competes with the measurement.
    toolchain::save_env_snapshot(f->state(), {.tools = {{"Git", true, "git version 2", "/usr/bin/git"}},
                                                 .captured_at = platform::unix_now_secs()});
    // No key and a provider elsewhere: the prompt is embedded locally, so no network wait is measured.
    (void)put_setting(f->state(), "ai.api_key", "");
    (void)put_setting(f->state(), "ai.base_url", "https://provider.invalid/v1");
    return f;
  }();
  return *fixture;
}

std::string map_file() { return projectmap::project_map_path(large_project().path().string()); }

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void BM_PromptWithSavedMap(benchmark::State& state) {
  const auto project = large_project().path().string();
  (void)worker::build_system_prompt(app().services(), project, "add a button", {});  // builds and saves the map
  for (auto _ : state) {
    benchmark::DoNotOptimize(worker::build_system_prompt(app().services(), project, "add a button", {}));
  }
}
BENCHMARK(BM_PromptWithSavedMap)->Unit(benchmark::kMillisecond);

// Loading the saved map alone, whole and as the prompt section reads it (imports and edges checked,
// not kept), beside the JSON library's plain parse of the same file into a document.
void BM_LoadSavedMap(benchmark::State& state) {
  const auto project = large_project().path().string();
  (void)worker::build_system_prompt(app().services(), project, "add a button", {});
  const auto parts = state.range(0) ? projectmap::MapParts::Outline : projectmap::MapParts::Whole;
  for (auto _ : state) {
    auto m = projectmap::load_project_map_parts(project, parts);
    if (!m || !*m) {
      state.SkipWithError("the saved map did not load");
      break;
    }
    benchmark::DoNotOptimize(m);
  }
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(map_file())) / 1e6;
}
BENCHMARK(BM_LoadSavedMap)->ArgName("outline")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Reference_JsonParseSavedMap(benchmark::State& state) {
  const auto project = large_project().path().string();
  (void)worker::build_system_prompt(app().services(), project, "add a button", {});
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(slurp(map_file())));
}
BENCHMARK(BM_Reference_JsonParseSavedMap)->Unit(benchmark::kMillisecond);

// The strict reading through a whole document, as loading worked before the one-pass reader.
void BM_Reference_DocumentReaderSavedMap(benchmark::State& state) {
  const auto project = large_project().path().string();
  (void)worker::build_system_prompt(app().services(), project, "add a button", {});
  for (auto _ : state) benchmark::DoNotOptimize(projectmap::read_project_map_document(slurp(map_file())));
}
BENCHMARK(BM_Reference_DocumentReaderSavedMap)->Unit(benchmark::kMillisecond);

void BM_PromptWithoutSavedMap(benchmark::State& state) {
  const auto project = large_project().path().string();
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(map_file());
    state.ResumeTiming();
    benchmark::DoNotOptimize(worker::build_system_prompt(app().services(), project, "add a button", {}));
  }
}
BENCHMARK(BM_PromptWithoutSavedMap)->Unit(benchmark::kMillisecond);

// Reference: reading every file of the project once.
void BM_Reference_ReadAllFiles(benchmark::State& state) {
  const auto root = large_project().path();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      if (e.is_regular_file()) bytes += slurp(e.path()).size();
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_Reference_ReadAllFiles)->Unit(benchmark::kMillisecond);

constexpr int kTaskTurns = 50;

worker::WorkerConfig fake_config(const testing::FakeProvider& fake) {
  return {.api_key = "k", .base_url = fake.base_url(), .model = "deepseek-chat"};
}

// One whole task of 50 tool turns (49 reads of different files, then the completion) against the
// loopback provider, reported per turn. The program's own share of a turn is ms_per_turn minus the
// reference round trip below (the provider answers at once, so that round trip is all its delay).
const TempDir& task_project() {
  static const auto dir = [] {
    auto d = std::make_unique<TempDir>();
    for (int i = 0; i < kTaskTurns; ++i) write_file(*d / ("f" + std::to_string(i) + ".txt"), "line\n");
    return d;
  }();
  return *dir;
}

void BM_TaskTurn(benchmark::State& state) {
  const auto& project = task_project();
  std::chrono::duration<double, std::milli> total{0};
  for (auto _ : state) {
    state.PauseTiming();
    testing::FakeProvider fake;
    for (int i = 0; i + 1 < kTaskTurns; ++i) {
      fake.push(testing::openai_stream(
          {"<read_file>\n<path>f" + std::to_string(i) + ".txt</path>\n</read_file>"}));
    }
    fake.push(testing::openai_stream({"<attempt_completion>\n<result>ok</result>\n</attempt_completion>"}));
    const auto flags = worker::register_worker_task(app().workers(), "bench", true);
    const worker::WorkerTaskInputs in{"bench", fake_config(fake), true, false, project.path().string(), "read them all",
                                      "", ""};
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const auto r = worker::worker_loop(app().services(), in, flags);
    total += std::chrono::steady_clock::now() - start;
    state.PauseTiming();
    if (!r) state.SkipWithError(r.error().text.c_str());
    worker::unregister_worker_task(app().workers(), "bench");
    state.ResumeTiming();
  }
  state.counters["ms_per_turn"] = total.count() / static_cast<double>(state.iterations() * kTaskTurns);
}
BENCHMARK(BM_TaskTurn)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Reference: the provider's share of a turn, one streamed request of the same size to the same
// loopback provider through the same client, read to its end.
void BM_Reference_ProviderRoundTrip(benchmark::State& state) {
  testing::FakeProvider fake;
  platform::HttpClient client;
  const auto config = fake_config(fake);
  const Json conversation = worker::initial_messages(
      worker::build_system_prompt(app().services(), task_project().path().string(), "x", {}), "read them all");
  for (auto _ : state) {
    state.PauseTiming();
    fake.push(testing::openai_stream({"<read_file>\n<path>f1.txt</path>\n</read_file>"}));
    state.ResumeTiming();
    auto stream = client.open(worker::build_completion_request(config, conversation));
    if (!stream) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(stream->read_rest());
  }
}
BENCHMARK(BM_Reference_ProviderRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
