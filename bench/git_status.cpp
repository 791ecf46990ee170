// git_status on a repository of 50,000 committed files, all modified, beside `git status --porcelain`
// alone on the same repository in the same run, in this process and as whole processes (zorv-invoke);
// and the porcelain reader alone, in bytes per second.
#include <benchmark/benchmark.h>

#include <limits>
#include <string>

#include "git/runner.h"
#include "git/status.h"
#include "platform/process.h"
#include "support/fake_tools.h"
#include "support/process_figure.h"
#include "support/temp_dir.h"

namespace {

// 500 folders of 100 files give 50,000 files.
constexpr int kFolders = 500;
constexpr int kFilesPerFolder = 100;
constexpr std::size_t kFiles = std::size_t{kFolders} * kFilesPerFolder;

// Members are built in declaration order. HOME, with its own .gitconfig, and GIT_CONFIG_NOSYSTEM
// are therefore set before the repository is made and git first runs.
struct Repo {
  zorv::testing::TempDir home;
  zorv::testing::ScopedEnv home_env{"HOME", home.path().string()};
  zorv::testing::ScopedEnv no_system{"GIT_CONFIG_NOSYSTEM", "1"};
  zorv::testing::TempDir dir;
  std::string porcelain;

  Repo() {
    zorv::testing::write_file(home / ".gitconfig", "[user]\n\tname = Bench\n\temail = bench@example.com\n");
    auto each_file = [&](const std::string& content) {
      for (int f = 0; f < kFolders; ++f)
        for (int n = 0; n < kFilesPerFolder; ++n)
          zorv::testing::write_file(dir / ("lib" + std::to_string(f)) / ("file" + std::to_string(n) + ".dart"), content);
    };
    // Every file is committed with one content and then rewritten, so all 50,000 show as modified.
    // The porcelain output is kept as the size the reference checks against and as the parser's
    // input.
    each_file("// first\n");
    must(zorv::git::run_git(dir.path(), {"init", "-q"}));
    must(zorv::git::run_git(dir.path(), {"add", "-A"}));
    must(zorv::git::run_git(dir.path(), {"commit", "-q", "-m", "all files"}));
    each_file("// second version\n");
    porcelain = *zorv::git::run_git(dir.path(), {"status", "--porcelain"});
  }

  // A failing git step throws, aborting the setup.
  static void must(const zorv::Result<std::string>& r) {
    if (!r) throw std::runtime_error(r.error().text);
  }
};

// The 50,000-file repository is built once, by whichever benchmark runs first, and is shared by
// all of them.
Repo& repo() {
  static Repo r;
  return r;
}

void BM_GitStatusCommand(benchmark::State& state) {
  auto& r = repo();
  for (auto _ : state) {
    auto s = zorv::git::git_status(r.dir.path());
    if (s.files.size() != kFiles) state.SkipWithError("not every file listed");
    benchmark::DoNotOptimize(s);
  }
}

void BM_GitStatusPorcelainAloneReference(benchmark::State& state) {
  auto& r = repo();
  zorv::platform::ProcessSpec spec;
  spec.argv = {"git", "status", "--porcelain"};
  spec.cwd = r.dir.path();
  zorv::platform::RunOptions whole;
  // These limits keep the whole output, so its size can be compared with the porcelain captured at
  // setup.
  whole.head_bytes = std::numeric_limits<std::size_t>::max();
  whole.tail_bytes = 0;
  for (auto _ : state) {
    auto out = zorv::platform::run_process(spec, whole);
    if (!out || !out->success() || out->stdout_text.size() != r.porcelain.size()) state.SkipWithError("git failed");
  }
}

// Whole processes: zorv-invoke answering git_status (start-up, the six git runs, the reply written and
// printed), beside `git status --porcelain` alone, each read through a pipe.
void time_whole_process(benchmark::State& state, const std::vector<std::string>& argv) {
  // time_process runs argv in the repository. The first non-zero exit ends the benchmark, and each
  // run's seconds become its manual time.
  auto& r = repo();
  for (auto _ : state) {
    const auto figure = zorv::testing::time_process(argv, r.dir.path());
    if (figure.exit_status != 0) {
      state.SkipWithError("the process failed");
      return;
    }
    state.SetIterationTime(figure.seconds);
  }
}

void BM_GitStatusThroughInvoke(benchmark::State& state) {
  // The data directory is static, so it stays the same across the repeated runs.
  static zorv::testing::TempDir data;
  const std::string args = zorv::Json{{"projectPath", repo().dir.path().string()}}.dump();
  time_whole_process(state, {zorv::testing::sibling_program("zorv-invoke").string(), "--data-dir",
                             data.path().string(), "git_status", args});
}

void BM_GitPorcelainProcessReference(benchmark::State& state) {
  time_whole_process(state, {"git", "status", "--porcelain"});
}

void BM_ParsePorcelain(benchmark::State& state) {
  auto& r = repo();
  for (auto _ : state) {
    auto files = zorv::git::parse_porcelain(r.porcelain);
    if (files.size() != kFiles) state.SkipWithError("not every line read");
    benchmark::DoNotOptimize(files);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.porcelain.size()));
}

}  // namespace

// Real time is measured because most of the work happens in git child processes rather than on
// this thread's CPU.
BENCHMARK(BM_GitStatusCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_GitStatusPorcelainAloneReference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_GitStatusThroughInvoke)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_GitPorcelainProcessReference)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ParsePorcelain)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
