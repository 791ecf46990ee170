// Memory recall over 1,000, 10,000 and 100,000 memories of 384 floats in a real database file: the
// whole recall and its database-lock hold time (the vector copy and the read of the best rows), beside, in the same run, SQLite reading
// the same rows without scoring, and a plain loop of the same dot products over vectors already in
// memory.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <map>
#include <memory>
#include <random>

#include "memory/embeddings.h"
#include "memory/store.h"
#include "store/db.h"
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

// The steps of recall_memories on a table nobody writes to, so each of its three holds of the lock
// (the count, the vectors, the texts of the best rows) can be timed.
void BM_Recall(benchmark::State& s) {
  Fixture& f = fixture(static_cast<std::size_t>(s.range(0)));
  if (!recall_memories(*f.state, "/p", f.query, kSearchLimit)) std::abort();
  double lock_ns = 0;
  for (auto _ : s) {
    double t0 = thread_cpu_ns();
    const auto count = count_memories(*f.state, "/p");
    lock_ns += thread_cpu_ns() - t0;
    MemoryRows rows = prepare_memory_rows(kLocalDimensions, static_cast<std::size_t>(*count));
    t0 = thread_cpu_ns();
    if (!read_memory_rows(*f.state, "/p", rows)) std::abort();
    lock_ns += thread_cpu_ns() - t0;
    RankedRows ranked(score_memory_rows(rows, f.query), kSearchLimit);
    t0 = thread_cpu_ns();
    auto hits = read_best_memories(*f.state, "/p", rows, ranked, kSearchLimit);
    lock_ns += thread_cpu_ns() - t0;
    if (!hits || !*hits) std::abort();
    benchmark::DoNotOptimize(hits);
  }
  // Thread CPU time inside the lock: the machine may be shared, so wall time would count others' work.
  s.counters["lock_cpu_ms"] = benchmark::Counter(lock_ns / 1e6 / static_cast<double>(s.iterations()));
}

// Reference: the same rows stepped through SQLite with every column touched, no copy, no scoring.
void BM_SqliteReadOnly(benchmark::State& s) {
  Fixture& f = fixture(static_cast<std::size_t>(s.range(0)));
  for (auto _ : s) {
    auto db = lock_db(*f.state);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2((*db)->handle(),
                       "SELECT id, kind, text, embedding, created_at FROM memories WHERE project_path = ?1", -1, &st,
                       nullptr);
    sqlite3_bind_text(st, 1, "/p", -1, SQLITE_STATIC);
    std::size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int c = 0; c < 5; ++c) bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(bytes);
  }
}

// memory_list's read (newest 200, no vectors), for comparison with the row read above: it holds the lock
// for one statement that still visits every row of the project to sort them by date.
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

// The scoring step alone (dot products and the ranking of the best rows), rows already copied.
void BM_RankOnly(benchmark::State& s) {
  Fixture& f = fixture(static_cast<std::size_t>(s.range(0)));
  const auto rows = *load_memory_rows(*f.state, "/p", kLocalDimensions);
  for (auto _ : s) {
    RankedRows ranked(score_memory_rows(rows, f.query), kSearchLimit);
    for (std::size_t i = 0; i < kSearchLimit; ++i) benchmark::DoNotOptimize(ranked.next());
  }
}

}  // namespace

BENCHMARK(BM_Recall)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteReadOnly)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListMemories)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankOnly)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDotLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
