#include "memory/store.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <charconv>
#include <cmath>
#include <cstdlib>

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

Result<MemoryRows> load_memory_rows(AppState& state, std::string_view project_path, std::size_t dimensions) {
  MemoryRows rows;
  rows.dimensions = dimensions;
  auto db = lock_db(state);
  if (!db) return fail(db.error());
  // Sized once from the count (taken under the same lock, so the rows cannot outnumber it): the copy
  // never moves what it already copied.
  std::size_t capacity = 0;
  if (auto count = (*db)->prepare("SELECT COUNT(*) FROM memories WHERE project_path = ?1")) {
    if (count->bind(1, project_path) && count->step().value_or(false))
      capacity = static_cast<std::size_t>(std::max<std::int64_t>(count->column_int64(0), 0));
  }
  rows.vectors = std::make_unique_for_overwrite<float[]>(capacity * dimensions);
  rows.texts.reserve(capacity);
  rows.arena.reserve(capacity * 96);
  auto st = (*db)->prepare("SELECT id, kind, text, embedding, created_at FROM memories WHERE project_path = ?1");
  if (!st) return fail(st.error());
  if (auto b = st->bind(1, project_path); !b) return fail(b.error());
  const std::size_t blob_bytes = dimensions * sizeof(float);
  read_rows(*st, [&] {
    auto blob = st->column_blob_view(3);
    // A vector of another length scores -1 and is never recalled; 1 to 3 trailing bytes are ignored.
    if (!blob || blob->size() / 4 != dimensions || rows.size() == capacity) return;
    auto id = st->column_text_view(0), kind = st->column_text_view(1), text = st->column_text_view(2),
         created = st->column_text_view(4);
    if (!id || !kind || !text || !created) return;
    MemoryRows::Texts t{};
    t.id = static_cast<std::uint32_t>(rows.arena.size());
    rows.arena += *id;
    t.kind = static_cast<std::uint32_t>(rows.arena.size());
    rows.arena += *kind;
    t.text = static_cast<std::uint32_t>(rows.arena.size());
    rows.arena += *text;
    t.created = static_cast<std::uint32_t>(rows.arena.size());
    rows.arena += *created;
    t.end = static_cast<std::uint32_t>(rows.arena.size());
    float* out = rows.vectors.get() + rows.size() * dimensions;
    rows.texts.push_back(t);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out, blob->data(), blob_bytes);
    } else {
      const Vector v = decode_embedding(blob->substr(0, blob_bytes));
      std::copy(v.begin(), v.end(), out);
    }
  });
  return rows;
}

std::vector<float> score_memory_rows(const MemoryRows& rows, const Vector& query) {
  const std::size_t n = rows.size(), dim = rows.dimensions;
  std::vector<float> scores(n, -1.0f);
  if (query.size() != dim) return scores;
  const float* q = query.data();
  const float* v = rows.vectors.get();
  // Eight rows at a time: each row's sum still runs in index order (the same float as dot_product),
  // but the eight independent sums keep the adder busy instead of waiting on one chain.
  constexpr std::size_t kLanes = 8;
  std::size_t r = 0;
  for (; r + kLanes <= n; r += kLanes) {
    float sums[kLanes] = {};
    const float* base = v + r * dim;
    for (std::size_t i = 0; i < dim; ++i)
      for (std::size_t k = 0; k < kLanes; ++k) sums[k] += q[i] * base[k * dim + i];
    for (std::size_t k = 0; k < kLanes; ++k) scores[r + k] = sums[k];
  }
  for (; r < n; ++r) scores[r] = dot_product(query, std::span<const float>(v + r * dim, dim));
  return scores;
}

std::vector<MemoryHit> rank_memories(const MemoryRows& rows, const Vector& query, std::size_t limit) {
  const std::vector<float> scores = score_memory_rows(rows, query);
  // Sorted best first with ties in read order, the first `limit` kept, then those above the threshold:
  // the same as the best `limit` of those above it, found without sorting every row.
  std::vector<std::size_t> best;
  for (std::size_t r = 0; r < scores.size() && limit > 0; ++r) {
    if (!(scores[r] > kRecallThreshold)) continue;
    auto pos = std::upper_bound(best.begin(), best.end(), scores[r],
                                [&](float s, std::size_t other) { return s > scores[other]; });
    if (best.size() == limit && pos == best.end()) continue;
    best.insert(pos, r);
    if (best.size() > limit) best.pop_back();
  }
  std::vector<MemoryHit> hits;
  for (const std::size_t r : best) {
    const auto& t = rows.texts[r];
    const std::string_view a = rows.arena;
    hits.push_back({std::string(a.substr(t.id, t.kind - t.id)), std::string(a.substr(t.kind, t.text - t.kind)),
                    std::string(a.substr(t.text, t.created - t.text)), std::string(a.substr(t.created, t.end - t.created)),
                    scores[r]});
  }
  return hits;
}

Result<std::vector<MemoryHit>> recall_memories(AppState& state, std::string_view project_path, const Vector& query,
                                               std::size_t limit) {
  auto rows = load_memory_rows(state, project_path, query.size());
  if (!rows) return fail(rows.error());
  return rank_memories(*rows, query, limit);
}

Result<std::vector<MemoryHit>> list_memories(AppState& state, std::string_view project_path, std::uint64_t limit) {
  auto db = lock_db(state);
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
  auto db = lock_db(state);
  if (!db) return fail(db.error());
  auto st = (*db)->prepare("SELECT COUNT(*) FROM memories WHERE project_path = ?1");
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
