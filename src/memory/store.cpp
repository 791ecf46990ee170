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
  // Read back as the double nearest the float's shortest text; not strtod, which reads the decimal
  // point of the user's locale (a comma in German) once the window has taken it.
  double d = 0;
  std::from_chars(buf, r.ptr, d);
  return d;
}

struct MemoryRow {
  std::string id, kind, text, created_at;
  auto columns() { return std::tie(id, kind, text, created_at); }
  MemoryHit hit(std::optional<float> score) && {
    return {std::move(id), std::move(kind), std::move(text), std::move(created_at), score};
  }
};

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
  return (*db)->run(
      "INSERT INTO memories (id, project_path, kind, text, embedding, source_chat, created_at)\n"
      "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      platform::new_uuid_v4(), project_path, kind, text, Blob{blob}, source_chat, platform::rfc3339_now());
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
  auto st = db.prepare("SELECT rowid, embedding FROM memories WHERE project_path = ?1", project_path);
  if (!st) return fail(st.error());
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
  struct ScoreRow {
    std::int64_t rowid = 0;
    Blob embedding;  // not a BLOB: the row is passed over
    auto columns() { return std::tie(rowid, embedding); }
  };
  // A failing step ends the scan with the rows read.
  (void)st->each<ScoreRow>([&](ScoreRow&& row) {
    const std::string_view blob = row.embedding.bytes;
    // A vector of another length scores -1 and is never recalled; 1 to 3 trailing bytes are ignored.
    if (blob.size() / 4 != dim) return;
    float* out = window.data() + filled * dim;
    if constexpr (std::endian::native == std::endian::little) {
      if (dim) std::memcpy(out, blob.data(), dim * sizeof(float));
    } else {
      const Vector v = decode_embedding(blob.substr(0, dim * sizeof(float)));
      std::copy(v.begin(), v.end(), out);
    }
    rowids[filled++] = row.rowid;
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
  for (const ScoredRow& row : best) {
    if (hits.size() >= limit) break;
    if (auto b = st->bind_all(row.rowid, project_path); !b) return fail(b.error());
    // A row whose texts do not read never was a candidate.
    auto found = st->next<MemoryRow>();
    if (!found || !*found) continue;
    hits.push_back(std::move(**found).hit(row.score));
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
  const auto bound = static_cast<std::int64_t>(std::min<std::uint64_t>(limit, INT64_MAX));
  auto st = (*db)->prepare(
      "SELECT id, kind, text, created_at FROM memories WHERE project_path = ?1 ORDER BY created_at DESC LIMIT ?2",
      project_path, bound);
  if (!st) return fail(st.error());
  std::vector<MemoryHit> out;
  // A failing step ends the list with the rows read.
  (void)st->each<MemoryRow>([&](MemoryRow&& row) { out.push_back(std::move(row).hit(std::nullopt)); });
  return out;
}

Result<std::int64_t> count_memories(AppState& state, std::string_view project_path) {
  auto db = lock_reader(state);
  if (!db) return fail(db.error());
  return count_memories(**db, project_path);
}

Result<std::int64_t> count_memories(Db& db, std::string_view project_path) {
  auto n = db.query_one<std::int64_t>("SELECT COUNT(*) FROM memories WHERE project_path = ?1", project_path);
  if (!n) return fail(n.error());
  return n->value_or(0);
}

namespace {

Status run_delete(AppState& state, std::string_view sql, std::string_view value) {
  auto db = lock_db(state);
  if (!db) return fail(db.error());
  return (*db)->run_forgetting(sql, value);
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
