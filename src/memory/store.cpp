#include "memory/store.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <sqlite3.h>

#include "base/template.h"
#include "base/utf8.h"
#include "platform/clock.h"
#include "platform/ids.h"

namespace zorv::memory {

namespace {

constexpr std::string_view kRecallHeader =
    "\n\n====\n\nPROJECT MEMORY (recall)\n\nThese are relevant facts and decisions from earlier work on THIS project. "
    "Treat them as authoritative history. If the current task conflicts with a past decision (e.g. removing logic "
    "others depend on, or replacing credentials/config that were set earlier), call out the consequence and "
    "reconcile it explicitly.\n\n";
constexpr std::string_view kRecallLine = "- [{}] {} ({})\n";

Json score_json(float s) {
  if (!std::isfinite(s)) return nullptr;
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, s);
  return std::strtod(std::string(buf, r.ptr).c_str(), nullptr);
}

// Reads the rows of a statement already bound; unreadable rows are skipped, a stepping error ends it.
template <class RowFn>
void read_rows(Statement& st, RowFn&& row) {
  for (;;) {
    auto more = st.step();
    if (!more || !*more) return;
    row();
  }
}

}  // namespace

void to_json(Json& j, const MemoryHit& m) {
  j = Json::object();
  j["id"] = m.id;
  j["kind"] = m.kind;
  j["text"] = m.text;
  j["created_at"] = m.created_at;
  if (m.score) j["score"] = score_json(*m.score);
}

Status insert_memory(AppState& state, std::string_view project_path, std::string_view kind, std::string_view text,
                     std::string_view source_chat, const Vector& vector) {
  const std::string blob = encode_embedding(vector);
  auto db = lock_db(state);
  if (!db) return fail(db.error());
  auto st = (*db)->prepare(
      "INSERT INTO memories (id, project_path, kind, text, embedding, source_chat, created_at)\n"
      "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!st) return fail(st.error());
  const std::string id = platform::new_uuid_v4();
  const std::string now = platform::rfc3339_now();
  for (auto r : {st->bind(1, id), st->bind(2, project_path), st->bind(3, kind), st->bind(4, text),
                 st->bind_blob(5, blob.data(), blob.size()), st->bind(6, source_chat), st->bind(7, now)})
    if (!r) return r;
  return st->run();
}

namespace {

// The copy of every vector is written past the caches: it is read again only once the whole table has
// been read, and ordinary stores would first fetch each line and then push SQLite's own pages out of
// the cache, slowing the read.
void copy_around_cache(float* out, const char* in, std::size_t floats) {
#if defined(__SSE2__)
  if ((reinterpret_cast<std::uintptr_t>(out) & 15) == 0) {
    std::size_t i = 0;
    for (; i + 4 <= floats; i += 4) _mm_stream_ps(out + i, _mm_loadu_ps(reinterpret_cast<const float*>(in) + i));
    std::memcpy(out + i, in + i * sizeof(float), (floats - i) * sizeof(float));
    return;
  }
#endif
  std::memcpy(out, in, floats * sizeof(float));
}

void finish_copies_around_cache() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// Vector storage is reused from one recall to the next, and what must be fresh is faulted in at once,
// before the read: a fresh page costs a fault, 10,000 vectors take thousands. Up to kPooledChunks chunks
// (enough for 10,000 local vectors) stay allocated between recalls.
constexpr std::size_t kChunkFloats = std::size_t{1} << 18;  // 1 MiB
constexpr std::size_t kPooledChunks = 16;

class ChunkPool {
 public:
  // `n` chunks, each written to once a page so that no fault is left for later.
  std::vector<std::unique_ptr<float[]>> take(std::size_t n) {
    std::vector<std::unique_ptr<float[]>> out;
    {
      std::lock_guard l(mutex_);
      while (out.size() < n && !free_.empty()) {
        out.push_back(std::move(free_.back()));
        free_.pop_back();
      }
    }
    while (out.size() < n) {
      out.push_back(std::make_unique_for_overwrite<float[]>(kChunkFloats));
      volatile float* chunk = out.back().get();
      for (std::size_t i = 0; i < kChunkFloats; i += 1024) chunk[i] = 0.0f;
    }
    return out;
  }
  void give(std::vector<std::unique_ptr<float[]>>& chunks) {
    std::lock_guard l(mutex_);
    for (auto& chunk : chunks)
      if (chunk && free_.size() < kPooledChunks) free_.push_back(std::move(chunk));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<float[]>> free_;
};

ChunkPool& chunk_pool() {
  static ChunkPool pool;
  return pool;
}

bool pooled(const MemoryRows& rows) { return rows.rows_per_chunk * rows.dimensions <= kChunkFloats; }

void read_memory_rows(Statement& st, MemoryRows& rows) {
  const std::size_t dimensions = rows.dimensions;
  const std::size_t blob_bytes = dimensions * sizeof(float);
  read_rows(st, [&] {
    auto blob = st.column_blob_view(1);
    // A vector of another length scores -1 and is never recalled; 1 to 3 trailing bytes are ignored.
    if (!blob || blob->size() / 4 != dimensions) return;
    const std::size_t slot = rows.size() % rows.rows_per_chunk;
    if (slot == 0) {
      if (!rows.spare.empty()) {
        rows.chunks.push_back(std::move(rows.spare.back()));
        rows.spare.pop_back();
      } else {
        const std::size_t floats = std::max(kChunkFloats, rows.rows_per_chunk * dimensions);
        rows.chunks.push_back(std::make_unique_for_overwrite<float[]>(floats));
      }
    }
    float* out = rows.chunks.back().get() + slot * dimensions;
    rows.rowids.push_back(st.column_int64(0));
    if constexpr (std::endian::native == std::endian::little) {
      copy_around_cache(out, blob->data(), dimensions);
    } else {
      const Vector v = decode_embedding(blob->substr(0, blob_bytes));
      std::copy(v.begin(), v.end(), out);
    }
  });
  finish_copies_around_cache();
}

// The statements of one recall read one snapshot. Inside a transaction already open (the writing
// connection standing in for the reader) its reads already agree.
class ReadTransaction {
 public:
  explicit ReadTransaction(Db& db) : db_(db) {}
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;
  ~ReadTransaction() {
    if (open_) (void)db_.exec("COMMIT");
  }
  Status begin() {
    if (!sqlite3_get_autocommit(db_.handle())) return {};
    if (auto r = db_.exec("BEGIN"); !r) return r;
    open_ = true;
    return {};
  }

 private:
  Db& db_;
  bool open_ = false;
};

}  // namespace

MemoryRows::~MemoryRows() {
  if (!pooled(*this)) return;
  chunk_pool().give(chunks);
  chunk_pool().give(spare);
}

MemoryRows prepare_memory_rows(std::size_t dimensions, std::size_t expected) {
  MemoryRows rows;
  rows.dimensions = dimensions;
  // Rows grouped by eight for scoring never straddle two chunks.
  rows.rows_per_chunk = dimensions == 0 ? kChunkFloats : std::max<std::size_t>(8, kChunkFloats / dimensions / 8 * 8);
  if (pooled(rows)) {
    rows.spare = chunk_pool().take((expected + rows.rows_per_chunk - 1) / rows.rows_per_chunk);
  }
  rows.rowids.reserve(expected);
  return rows;
}

Status read_memory_rows(Db& db, std::string_view project_path, MemoryRows& rows) {
  auto st = db.prepare("SELECT rowid, embedding FROM memories WHERE project_path = ?1");
  if (!st) return fail(st.error());
  if (auto b = st->bind(1, project_path); !b) return b;
  read_memory_rows(*st, rows);
  return {};
}

Result<MemoryRows> load_memory_rows(Db& db, std::string_view project_path, std::size_t dimensions) {
  auto expected = count_memories(db, project_path);
  if (!expected) return fail(expected.error());
  MemoryRows rows = prepare_memory_rows(dimensions, static_cast<std::size_t>(std::max<std::int64_t>(*expected, 0)));
  if (auto r = read_memory_rows(db, project_path, rows); !r) return fail(r.error());
  return rows;
}

std::vector<float> score_memory_rows(const MemoryRows& rows, const Vector& query) {
  const std::size_t n = rows.size(), dim = rows.dimensions;
  std::vector<float> scores(n, -1.0f);
  if (query.size() != dim) return scores;
  const float* q = query.data();
  // Eight rows at a time: each row's sum still runs in index order (the same float as dot_product),
  // but the eight independent sums keep the adder busy instead of waiting on one chain. A chunk holds a
  // multiple of eight rows, so the eight lie back to back.
  constexpr std::size_t kLanes = 8;
  std::size_t r = 0;
  for (; r + kLanes <= n; r += kLanes) {
    float sums[kLanes] = {};
    const float* base = rows.vector(r);
    for (std::size_t i = 0; i < dim; ++i)
      for (std::size_t k = 0; k < kLanes; ++k) sums[k] += q[i] * base[k * dim + i];
    for (std::size_t k = 0; k < kLanes; ++k) scores[r + k] = sums[k];
  }
  for (; r < n; ++r) scores[r] = dot_product(query, std::span<const float>(rows.vector(r), dim));
  return scores;
}

RankedRows::RankedRows(std::vector<float> scores, std::size_t batch)
    : scores_(std::move(scores)), batch_(std::max<std::size_t>(batch, 1)) {
  // Not-a-number fails the comparison, so such rows are never candidates.
  for (std::size_t r = 0; r < scores_.size(); ++r)
    if (scores_[r] > kRecallThreshold) order_.push_back(r);
}

std::optional<std::size_t> RankedRows::next() {
  if (taken_ == order_.size()) return std::nullopt;
  if (taken_ == sorted_) {
    // Highest first, ties in read order: a total order, so the partial sort is as stable as a full one.
    const auto mid = order_.begin() + static_cast<std::ptrdiff_t>(std::min(order_.size(), sorted_ + batch_));
    std::partial_sort(order_.begin() + static_cast<std::ptrdiff_t>(sorted_), mid, order_.end(),
                      [&](std::size_t a, std::size_t b) {
                        return scores_[a] > scores_[b] || (scores_[a] == scores_[b] && a < b);
                      });
    sorted_ = static_cast<std::size_t>(mid - order_.begin());
  }
  return order_[taken_++];
}

Result<std::vector<MemoryHit>> read_best_memories(Db& db, std::string_view project_path, const MemoryRows& rows,
                                                  RankedRows& ranked, std::size_t limit) {
  std::vector<MemoryHit> hits;
  if (limit == 0) return hits;
  auto st = db.prepare("SELECT id, kind, text, created_at FROM memories WHERE rowid = ?1 AND project_path = ?2");
  if (!st) return fail(st.error());
  if (auto b = st->bind(2, project_path); !b) return fail(b.error());
  while (hits.size() < limit) {
    const auto row = ranked.next();
    if (!row) break;
    (void)st->reset();  // reports the last step's error again, handled there
    if (auto b = st->bind(1, rows.rowids[*row]); !b) return fail(b.error());
    auto found = st->step();
    if (!found || !*found) continue;
    auto id = st->column_text_view(0), kind = st->column_text_view(1), text = st->column_text_view(2),
         created = st->column_text_view(3);
    // Texts that do not read make the row unreadable: it never was a candidate.
    if (!id || !kind || !text || !created) continue;
    hits.push_back(
        {std::string(*id), std::string(*kind), std::string(*text), std::string(*created), ranked.score(*row)});
  }
  return hits;
}

Result<std::vector<MemoryHit>> recall_memories(AppState& state, std::string_view project_path, const Vector& query,
                                               std::size_t limit, const std::function<void()>& between) {
  auto db = lock_reader(state);
  if (!db) return fail(db.error());
  ReadTransaction snapshot(**db);
  if (auto r = snapshot.begin(); !r) return fail(r.error());
  auto rows = load_memory_rows(**db, project_path, query.size());
  if (!rows) return fail(rows.error());
  RankedRows ranked(score_memory_rows(*rows, query), limit);
  if (ranked.empty() || limit == 0) return std::vector<MemoryHit>();
  if (between) between();
  return read_best_memories(**db, project_path, *rows, ranked, limit);
}

Result<std::vector<MemoryHit>> list_memories(AppState& state, std::string_view project_path, std::uint64_t limit) {
  // Every row of the project is visited to sort by date: on the reader, so no writer waits.
  auto db = lock_reader(state);
  if (!db) return fail(db.error());
  auto st = (*db)->prepare(
      "SELECT id, kind, text, created_at FROM memories WHERE project_path = ?1 ORDER BY created_at DESC LIMIT ?2");
  if (!st) return fail(st.error());
  if (auto b = st->bind(1, project_path); !b) return fail(b.error());
  const auto bound = static_cast<std::int64_t>(std::min<std::uint64_t>(limit, INT64_MAX));
  if (auto b = st->bind(2, bound); !b) return fail(b.error());
  std::vector<MemoryHit> out;
  read_rows(*st, [&] {
    auto id = st->column_text(0), kind = st->column_text(1), text = st->column_text(2), created = st->column_text(3);
    if (id && kind && text && created)
      out.push_back({std::move(*id), std::move(*kind), std::move(*text), std::move(*created), std::nullopt});
  });
  return out;
}

Result<std::int64_t> count_memories(AppState& state, std::string_view project_path) {
  auto db = lock_reader(state);
  if (!db) return fail(db.error());
  return count_memories(**db, project_path);
}

Result<std::int64_t> count_memories(Db& db, std::string_view project_path) {
  auto st = db.prepare("SELECT COUNT(*) FROM memories WHERE project_path = ?1");
  if (!st) return fail(st.error());
  if (auto b = st->bind(1, project_path); !b) return fail(b.error());
  auto row = st->step();
  if (!row) return fail(row.error());
  return *row ? st->column_int64(0) : 0;
}

namespace {

Status run_delete(AppState& state, std::string_view sql, std::string_view value) {
  auto db = lock_db(state);
  if (!db) return fail(db.error());
  auto st = (*db)->prepare(sql);
  if (!st) return fail(st.error());
  if (auto b = st->bind(1, value); !b) return b;
  return st->run();
}

}  // namespace

Status delete_memory(AppState& state, std::string_view id) {
  return run_delete(state, "DELETE FROM memories WHERE id = ?1", id);
}

Status clear_memories(AppState& state, std::string_view project_path) {
  return run_delete(state, "DELETE FROM memories WHERE project_path = ?1", project_path);
}

std::string memory_recall_block(const std::vector<MemoryHit>& hits) {
  if (hits.empty()) return "";
  std::string out(kRecallHeader);
  for (const auto& h : hits) {
    const std::string_view created = h.created_at;
    out += fill_template(kRecallLine, {h.kind, trim_white_space(h.text), created.substr(0, created.find('T'))});
  }
  return out;
}

}  // namespace zorv::memory
