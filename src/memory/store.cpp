#include "memory/store.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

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

void write_json(JsonWriter& w, const std::vector<MemoryHit>& hits) {
  w.begin_array();
  for (const auto& m : hits) {
    w.begin_object().field("id", m.id).field("kind", m.kind).field("text", m.text).field("created_at", m.created_at);
    if (m.score) w.key("score").value(score_json(*m.score));
    w.end_object();
  }
  w.end_array();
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

// Calls on_score(rowid, score) for every row of the project whose vector has the query's length, in
// read order. Each vector is read where SQLite holds it (valid until the next step); eight rows at a
// time are put side by side in a small window so that their eight sums run together, each still in
// index order (the same float as dot_product).
template <class OnScore>
Status scan_scores(Db& db, std::string_view project_path, const Vector& query, OnScore&& on_score) {
  auto st = db.prepare("SELECT rowid, embedding FROM memories WHERE project_path = ?1");
  if (!st) return fail(st.error());
  if (auto b = st->bind(1, project_path); !b) return b;
  const std::size_t dim = query.size();
  const float* q = query.data();
  constexpr std::size_t kLanes = 8;
  std::vector<float> window(kLanes * dim);
  std::int64_t rowids[kLanes];
  std::size_t filled = 0;
  const auto score_window = [&] {
    if (filled == kLanes) {
      float sums[kLanes] = {};
      const float* base = window.data();
      for (std::size_t i = 0; i < dim; ++i)
        for (std::size_t k = 0; k < kLanes; ++k) sums[k] += q[i] * base[k * dim + i];
      for (std::size_t k = 0; k < kLanes; ++k) on_score(rowids[k], sums[k]);
    } else {
      for (std::size_t k = 0; k < filled; ++k)
        on_score(rowids[k], dot_product(query, std::span<const float>(window.data() + k * dim, dim)));
    }
    filled = 0;
  };
  read_rows(*st, [&] {
    auto blob = st->column_blob_view(1);
    // A vector of another length scores -1 and is never recalled; 1 to 3 trailing bytes are ignored.
    if (!blob || blob->size() / 4 != dim) return;
    float* out = window.data() + filled * dim;
    if constexpr (std::endian::native == std::endian::little) {
      if (dim) std::memcpy(out, blob->data(), dim * sizeof(float));
    } else {
      const Vector v = decode_embedding(blob->substr(0, dim * sizeof(float)));
      std::copy(v.begin(), v.end(), out);
    }
    rowids[filled++] = st->column_int64(0);
    if (filled == kLanes) score_window();
  });
  score_window();
  return {};
}

}  // namespace

Result<std::vector<float>> memory_scores(Db& db, std::string_view project_path, const Vector& query) {
  std::vector<float> scores;
  auto r = scan_scores(db, project_path, query, [&](std::int64_t, float score) { scores.push_back(score); });
  if (!r) return fail(r.error());
  return scores;
}

Result<BestRows> best_memory_rows(Db& db, std::string_view project_path, const Vector& query, std::size_t keep) {
  struct Candidate {
    float score;
    std::uint64_t order;
    std::int64_t rowid;
  };
  // Highest first, ties in read order: a total order over the candidates.
  const auto better = [](const Candidate& a, const Candidate& b) {
    return a.score > b.score || (a.score == b.score && a.order < b.order);
  };
  BestRows out;
  std::vector<Candidate> kept;  // a heap whose front is the worst kept
  std::uint64_t order = 0;
  auto r = scan_scores(db, project_path, query, [&](std::int64_t rowid, float score) {
    const Candidate c{score, order++, rowid};
    // Not-a-number fails the comparison, so such rows are never candidates.
    if (!(score > kRecallThreshold)) return;
    ++out.above;
    if (kept.size() < keep) {
      kept.push_back(c);
      std::push_heap(kept.begin(), kept.end(), better);
    } else if (keep > 0 && better(c, kept.front())) {
      std::pop_heap(kept.begin(), kept.end(), better);
      kept.back() = c;
      std::push_heap(kept.begin(), kept.end(), better);
    }
  });
  if (!r) return fail(r.error());
  std::sort(kept.begin(), kept.end(), better);
  out.rows.reserve(kept.size());
  for (const auto& c : kept) out.rows.push_back({c.rowid, c.score});
  return out;
}

Result<std::vector<MemoryHit>> read_best_memories(Db& db, std::string_view project_path,
                                                  std::span<const ScoredRow> best, std::size_t limit) {
  std::vector<MemoryHit> hits;
  if (limit == 0) return hits;
  auto st = db.prepare("SELECT id, kind, text, created_at FROM memories WHERE rowid = ?1 AND project_path = ?2");
  if (!st) return fail(st.error());
  if (auto b = st->bind(2, project_path); !b) return fail(b.error());
  for (const ScoredRow& row : best) {
    if (hits.size() >= limit) break;
    (void)st->reset();  // reports the last step's error again, handled there
    if (auto b = st->bind(1, row.rowid); !b) return fail(b.error());
    auto found = st->step();
    if (!found || !*found) continue;
    auto id = st->column_text_view(0), kind = st->column_text_view(1), text = st->column_text_view(2),
         created = st->column_text_view(3);
    // Texts that do not read make the row unreadable: it never was a candidate.
    if (!id || !kind || !text || !created) continue;
    hits.push_back({std::string(*id), std::string(*kind), std::string(*text), std::string(*created), row.score});
  }
  return hits;
}

Result<std::vector<MemoryHit>> recall_memories(AppState& state, std::string_view project_path, const Vector& query,
                                               std::size_t limit, const std::function<void()>& between) {
  if (limit == 0) return std::vector<MemoryHit>();
  auto db = lock_reader(state);
  if (!db) return fail(db.error());
  ReadTransaction snapshot(**db);
  if (auto r = snapshot.begin(); !r) return fail(r.error());
  bool first = true;
  for (std::size_t keep = limit;; keep = keep > SIZE_MAX / 2 ? SIZE_MAX : keep * 2) {
    auto best = best_memory_rows(**db, project_path, query, keep);
    if (!best) return fail(best.error());
    if (best->rows.empty()) return std::vector<MemoryHit>();
    if (first && between) between();
    first = false;
    auto hits = read_best_memories(**db, project_path, best->rows, limit);
    // Rows whose texts do not read are passed over; when that left the answer short and more rows
    // scored above the threshold than were kept, the same snapshot is scored again keeping more.
    if (!hits || hits->size() == limit || best->rows.size() == best->above) return hits;
  }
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
