// The project scan (analyze_project) on the project-map benchmark's tree of 6,500 files, with a
// pubspec, an Android manifest and a Gradle file added, beside `grep -rc ''` and `rg -j1 -c ''`, which
// also read every file and count its lines. All run pinned to one core on a warm page cache.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "brain/brain.h"
#include "brain/rules.h"
#include "project_tree.h"
#include "support/bench_build.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using zorv::bench::put;

zorv::testing::TempDir* g_tree = nullptr;

void add_build_files(const std::filesystem::path& root) {
  put(root / "pubspec.yaml",
      "name: app\nenvironment:\n  sdk: \">=3.2.0 <4.0.0\"\ndependencies:\n  flutter:\n    sdk: flutter\n"
      "  provider: ^6.0.0\n  http: ^1.2.0\n  go_router: ^13.0.0\n  intl: any\ndev_dependencies:\n  flutter_test:\n"
      "    sdk: flutter\n");
  put(root / "android/app/src/main/AndroidManifest.xml",
      "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\">\n"
      "    <uses-permission android:name=\"android.permission.INTERNET\"/>\n"
      "    <uses-permission android:name=\"android.permission.CAMERA\"/>\n    <application>\n"
      "        <activity android:name=\".MainActivity\">\n            <intent-filter>\n"
      "                <data android:scheme=\"app\" android:host=\"open\"/>\n            </intent-filter>\n"
      "        </activity>\n    </application>\n</manifest>\n");
  put(root / "android/app/build.gradle",
      "android {\n    defaultConfig {\n        applicationId \"com.example.app\"\n        minSdkVersion 21\n"
      "    }\n}\n");
}

// Runs the program with its output thrown away; its exit status (grep and rg: 0 when a line matched).
int run_quiet(const std::vector<const char*>& args) {
  std::vector<const char*> argv = args;
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned =
      posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_ScanProjectBrain(benchmark::State& state) {
  const std::string root = g_tree->path().string();
  std::uint64_t files = 0, lines = 0;
  for (auto _ : state) {
    auto brain = zorv::brain::scan_project_brain(root);
    if (!brain) {
      state.SkipWithError(brain.error().text.c_str());
      return;
    }
    files = brain->total_files;
    lines = brain->lines_of_code;
  }
  state.counters["files"] = static_cast<double>(files);
  state.counters["lines"] = static_cast<double>(lines);
}

void BM_GrepCountLines(benchmark::State& state) {
  const std::string root = g_tree->path().string();
  for (auto _ : state)
    if (run_quiet({"grep", "-rc", "", root.c_str()}) != 0) state.SkipWithError("grep failed");
}

void BM_RipgrepCountLines(benchmark::State& state) {
  const std::string root = g_tree->path().string();
  for (auto _ : state)
    if (run_quiet({"rg", "-j1", "-c", "", root.c_str()}) != 0) state.SkipWithError("rg failed (is ripgrep installed?)");
}

// gradle_application_ids on 1 MiB and 4 MiB of distinct ids, timed side by side (small_ms, large_ms
// and their ratio): at most 4 times the time for 4 times the text.
std::string gradle_ids_text(std::size_t mib) {
  std::string text;
  for (std::size_t n = 0; text.size() < (mib << 20); ++n) text += "    applicationId \"com.example.app" + std::to_string(n) + "\"\n";
  return text;
}

void BM_GradleApplicationIds(benchmark::State& state) {
  const std::string small = gradle_ids_text(1);
  const std::string large = gradle_ids_text(4);
  state.SetLabel("1MiB vs 4MiB");
  std::size_t ids = 0;
  zorv::testing::time_scaling(
      state, [&] { benchmark::DoNotOptimize(zorv::brain::gradle_application_ids(small)); },
      [&] {
        auto found = zorv::brain::gradle_application_ids(large);
        ids = found.size();
        benchmark::DoNotOptimize(found);
      });
  state.counters["ids"] = static_cast<double>(ids);
}
BENCHMARK(BM_GradleApplicationIds)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ScanProjectBrain)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_GrepCountLines)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_RipgrepCountLines)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Freed memory stays with the allocator between iterations, so a larger input's iterations do not each
  // pay fresh page faults for its buffers (as in bench/scan_secrets.cpp).
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  benchmark::Initialize(&argc, argv);
  zorv::testing::pin_to_current_core();  // grep and rg inherit it

  zorv::testing::TempDir tree;
  g_tree = &tree;
  zorv::bench::generate(tree.path());
  add_build_files(tree.path());
  // The tree was just written, so it is in the page cache; one pass of each warms what is left.
  (void)zorv::brain::scan_project_brain(tree.path().string());
  (void)run_quiet({"grep", "-rc", "", tree.path().c_str()});
  (void)run_quiet({"rg", "-j1", "-c", "", tree.path().c_str()});

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
