// Memory recall over 1,000, 10,000 and 100,000 memories of 384 floats in a real database file: the
// whole recall and the longest wait for the database lock meanwhile, beside, in the same run, SQLite
// reading the same rows without scoring, an idle lock's waits, and a plain loop of the same dot products
// over vectors already in memory; and a new process's first search beside the sqlite3 shell.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "memory/embeddings.h"
#include "memory/store.h"
#include "store/db.h"
#include "support/process_figure.h"
#include "support/temp_dir.h"

namespace {

using namespace zorv;
using namespace zorv::memory;

struct Fixture {
  testing::TempDir dir;
  std::unique_ptr<AppState> state;
  std::vector<Vector> vectors;
  Vector query;
};

Vector random_unit(std::mt19937& rng) {
  std::normal_distribution<float> d;
  Vector v(kLocalDimensions);
  float sum = 0;
  for (auto& x : v) {
    x = d(rng);
    sum += x * x;
  }
  for (auto& x : v) x /= std::sqrt(sum);
  return v;
}

Fixture& fixture(std::size_t n) {
  static std::map<std::size_t, std::unique_ptr<Fixture>> cache;
  auto& f = cache[n];
  if (f) return *f;
  f = std::make_unique<Fixture>();
  auto db = open_database(f->dir.path() / "zorv.db");
  if (!db) std::abort();
  f->state = std::make_unique<AppState>(std::move(*db));
  std::mt19937 rng(42);
  {
    auto guard = lock_db(*f->state);
    (void)(*guard)->exec("BEGIN");
  }
  for (std::size_t i = 0; i < n; ++i) {
    f->vectors.push_back(random_unit(rng));
    (void)insert_memory(*f->state, "/p", "task", "User asked: memory number " + std::to_string(i), "chat",
                        f->vectors.back());
  }
  {
    auto guard = lock_db(*f->state);
    (void)(*guard)->exec("COMMIT");
  }
  f->query = random_unit(rng);
  return *f;
}

double thread_cpu_ns() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// The whole recall, while another thread keeps taking the database lock as commands do: the recall
// reads on the reader, so that thread's longest wait stays that of an idle lock.
void BM_Recall(benchmark::State& s) {
  Fixture& f = fixture(static_cast<std::size_t>(s.range(0)));
  if (!recall_memories(*f.state, "/p", f.query, kSearchLimit)) std::abort();
  std::atomic<bool> stop = false;
  std::atomic<std::int64_t> longest_wait_ns = 0;
  std::thread commands([&] {
    while (!stop) {
      const auto t0 = std::chrono::steady_clock::now();
      { auto db = lock_db(*f.state); }
      const auto waited = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0);
      if (waited.count() > longest_wait_ns) longest_wait_ns = waited.count();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  double cpu_ns = 0;
  for (auto _ : s) {
    const double t0 = thread_cpu_ns();
    auto hits = recall_memories(*f.state, "/p", f.query, kSearchLimit);
    cpu_ns += thread_cpu_ns() - t0;
    if (!hits) std::abort();
    benchmark::DoNotOptimize(hits);
  }
  stop = true;
  commands.join();
  // Thread CPU time: the machine may be shared, so wall time would count others' work.
  s.counters["cpu_ms"] = benchmark::Counter(cpu_ns / 1e6 / static_cast<double>(s.iterations()));
  s.counters["db_lock_wait_max_ms"] = benchmark::Counter(static_cast<double>(longest_wait_ns) / 1e6);
}

// The same thread taking the lock with no recall running: the waits of an idle lock.
void BM_IdleLockWait(benchmark::State& s) {
  Fixture& f = fixture(1000);
  std::int64_t longest = 0;
  for (auto _ : s) {
    const auto t0 = std::chrono::steady_clock::now();
    { auto db = lock_db(*f.state); }
    const auto waited = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0);
    longest = std::max<std::int64_t>(longest, waited.count());
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  s.counters["db_lock_wait_max_ms"] = benchmark::Counter(static_cast<double>(longest) / 1e6);
}

// Reference: SQLite reading the same rows without scoring, on the writing connection and on the reader.
void read_rows_plainly(Db& db) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db.handle(), "SELECT id, kind, text, embedding, created_at FROM memories WHERE project_path = ?1",
                     -1, &st, nullptr);
  sqlite3_bind_text(st, 1, "/p", -1, SQLITE_STATIC);
  std::size_t bytes = 0;
  while (sqlite3_step(st) == SQLITE_ROW)
    for (int c = 0; c < 5; ++c) bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
  sqlite3_finalize(st);
  benchmark::DoNotOptimize(bytes);
}

void BM_SqliteReadOnly(benchmark::State& s) {
  Fixture& f = fixture(static_cast<std::size_t>(s.range(0)));
  for (auto _ : s) read_rows_plainly(**lock_db(*f.state));
}

void BM_SqliteReadOnlyOnTheReader(benchmark::State& s) {
  Fixture& f = fixture(static_cast<std::size_t>(s.range(0)));
  for (auto _ : s) read_rows_plainly(**lock_reader(*f.state));
}

// memory_list's read (newest 200, no vectors): one statement, on the reader, that still visits every row
// of the project to sort them by date.
void BM_ListMemories(benchmark::State& s) {
  Fixture& f = fixture(static_cast<std::size_t>(s.range(0)));
  for (auto _ : s) benchmark::DoNotOptimize(list_memories(*f.state, "/p", kDefaultListLimit));
}

// Reference: the plain scoring loop over vectors already in memory.
void BM_PlainDotLoop(benchmark::State& s) {
  Fixture& f = fixture(static_cast<std::size_t>(s.range(0)));
  for (auto _ : s) {
    float best = -2;
    for (const auto& v : f.vectors) best = std::max(best, dot_product(f.query, v));
    benchmark::DoNotOptimize(best);
  }
}

// The scoring step alone: every row scored where SQLite holds it and the best ones kept, no texts read.
void BM_ScoreAndKeepBest(benchmark::State& s) {
  Fixture& f = fixture(static_cast<std::size_t>(s.range(0)));
  for (auto _ : s) benchmark::DoNotOptimize(best_memory_rows(**lock_reader(*f.state), "/p", f.query, kSearchLimit));
}

// Whole processes: the first memory_search of a new zorv-invoke over 100,000 memories, beside the
// sqlite3 shell printing the same rows (rowid and vector) in the same run; peak resident memory beside
// the database's size.
double database_mb(const Fixture& f) {
  double bytes = 0;
  for (const char* name : {"zorv.db", "zorv.db-wal"}) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(f.dir.path() / name, ec);
    if (!ec) bytes += static_cast<double>(size);
  }
  return bytes / (1024.0 * 1024.0);
}

void report_process(benchmark::State& s, const std::vector<std::string>& argv, const Fixture& f) {
  testing::ProcessFigure last;
  for (auto _ : s) {
    last = testing::time_process(argv, f.dir.path(),
                                 {{"ZORV_DEFAULT_PROVIDER_KEY", ""}, {"ZORV_DEFAULT_PROVIDER_BASE_URL", ""},
                                  {"ZORV_INHOUSE_API_KEY", ""}, {"ZORV_INHOUSE_BASE_URL", ""}});
    if (last.exit_status != 0) {
      s.SkipWithError("the process failed");
      return;
    }
    s.SetIterationTime(last.seconds);
  }
  s.counters["max_rss_MB"] = last.max_rss_mb;
  s.counters["db_MB"] = database_mb(f);
  s.counters["out_KB"] = static_cast<double>(last.output_bytes) / 1024.0;
}

void BM_FirstSearchInANewProcess(benchmark::State& s) {
  Fixture& f = fixture(static_cast<std::size_t>(s.range(0)));
  report_process(s,
                 {testing::sibling_program("zorv-invoke").string(), "--data-dir", f.dir.path().string(), "memory_search",
                  R"({"projectPath":"/p","query":"what did the user ask about memory number 42"})"},
                 f);
}

void BM_Sqlite3PrintingTheRowsReference(benchmark::State& s) {
  Fixture& f = fixture(static_cast<std::size_t>(s.range(0)));
  report_process(s,
                 {"sqlite3", (f.dir.path() / "zorv.db").string(),
                  "SELECT rowid, embedding FROM memories WHERE project_path = '/p'"},
                 f);
}

}  // namespace

BENCHMARK(BM_Recall)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleLockWait)->Iterations(2000);
BENCHMARK(BM_SqliteReadOnly)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteReadOnlyOnTheReader)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListMemories)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScoreAndKeepBest)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSearchInANewProcess)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Sqlite3PrintingTheRowsReference)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PlainDotLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
