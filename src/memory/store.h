#pragma once
// Project memory: short facts about earlier work on a project, each stored with the vector of its text,
// recalled by similarity to a new task's prompt.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/json_write.h"
#include "memory/embeddings.h"
#include "store/state.h"

namespace zorv::memory {

struct MemoryHit {
  std::string id;
  std::string kind;
  std::string text;
  std::string created_at;
  std::optional<float> score;  // recall results only
};
// id, kind, text, created_at, then score when present: the shortest decimal that reads back as the same
// float, or null when it is not finite.
void to_json(Json& j, const MemoryHit& m);
void write_json(JsonWriter& w, const std::vector<MemoryHit>& hits);  // the same text as Json(hits).dump()

inline constexpr float kRecallThreshold = 0.15f;
inline constexpr std::size_t kPromptRecallLimit = 4;
inline constexpr std::size_t kSearchLimit = 8;
inline constexpr std::uint64_t kDefaultListLimit = 200;

Status insert_memory(AppState& state, std::string_view project_path, std::string_view kind, std::string_view text,
                     std::string_view source_chat, const Vector& vector);

// The best `limit` memories of the project scoring above 0.15, best first (ties keep the rows' order;
// scores that are not numbers sort last). One read transaction on the database's reader: the answer is
// that of one snapshot of the table, and the writing connection is never waited for nor held up.
// Unreadable rows are skipped; a stepping error ends the read with the rows read so far.
// `between`, when given, is called after the vectors were scored and before the best rows' texts are read.
Result<std::vector<MemoryHit>> recall_memories(AppState& state, std::string_view project_path, const Vector& query,
                                               std::size_t limit, const std::function<void()>& between = {});

// The steps of recall_memories, each on a connection the caller holds. Every row of the project is
// scored from the vector SQLite hands over, without copying the table; rows whose vector has another
// length score -1 and can never be recalled.
struct ScoredRow {
  std::int64_t rowid = 0;
  float score = 0;
};
struct BestRows {
  std::vector<ScoredRow> rows;  // the best `keep` scoring above 0.15, best first, ties in read order
  std::size_t above = 0;        // how many rows scored above 0.15, kept or not
};
Result<BestRows> best_memory_rows(Db& db, std::string_view project_path, const Vector& query, std::size_t keep);
// The score of each row whose vector has the query's length, in read order.
Result<std::vector<float>> memory_scores(Db& db, std::string_view project_path, const Vector& query);
// Then, in the same read transaction: the texts of `best` in order until `limit` read (rows whose texts
// do not read as text are passed over, as if never scored).
Result<std::vector<MemoryHit>> read_best_memories(Db& db, std::string_view project_path,
                                                  std::span<const ScoredRow> best, std::size_t limit);

// Newest first, without scores. Read on the reader, like the count.
Result<std::vector<MemoryHit>> list_memories(AppState& state, std::string_view project_path, std::uint64_t limit);
Result<std::int64_t> count_memories(AppState& state, std::string_view project_path);
Result<std::int64_t> count_memories(Db& db, std::string_view project_path);
Status delete_memory(AppState& state, std::string_view id);
Status clear_memories(AppState& state, std::string_view project_path);

// The PROJECT MEMORY section of a task's system prompt; empty without hits.
std::string memory_recall_block(const std::vector<MemoryHit>& hits);

}  // namespace zorv::memory
