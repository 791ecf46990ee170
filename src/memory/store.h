#pragma once
// Project memory: short facts about earlier work on a project, each stored with the vector of its text,
// recalled by similarity to a new task's prompt.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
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

// The steps of recall_memories, each on a connection the caller holds. First: the rowid and vector of
// every row whose vector has `dimensions` floats, in read order. Rows of another length score -1 and can
// never be recalled, so they are not copied.
struct MemoryRows {
  MemoryRows() = default;
  MemoryRows(MemoryRows&&) noexcept = default;
  MemoryRows& operator=(MemoryRows&&) noexcept = default;
  ~MemoryRows();  // the chunks go back to be reused by the next recall

  std::size_t dimensions = 0;
  std::size_t rows_per_chunk = 8;  // a multiple of eight
  std::vector<std::int64_t> rowids;
  // `rows_per_chunk` rows a chunk, `dimensions` floats a row: growing never moves what was copied.
  std::vector<std::unique_ptr<float[]>> chunks;
  std::vector<std::unique_ptr<float[]>> spare;  // taken before the read, used before any fresh chunk
  std::size_t size() const { return rowids.size(); }
  const float* vector(std::size_t row) const {
    return chunks[row / rows_per_chunk].get() + (row % rows_per_chunk) * dimensions;
  }
};
// Storage for `expected` rows, reused or faulted in now, so that the read itself takes no fresh page.
MemoryRows prepare_memory_rows(std::size_t dimensions, std::size_t expected);
Status read_memory_rows(Db& db, std::string_view project_path, MemoryRows& rows);
// The project's count, the storage for it, the read.
Result<MemoryRows> load_memory_rows(Db& db, std::string_view project_path, std::size_t dimensions);
// One score per row, each the same float dot_product gives (its sum in index order).
std::vector<float> score_memory_rows(const MemoryRows& rows, const Vector& query);

// The rows scoring above 0.15, handed out best first with ties in read order; sorted only as far as they
// are taken, `batch` rows at a time.
class RankedRows {
 public:
  RankedRows(std::vector<float> scores, std::size_t batch);
  bool empty() const { return order_.empty(); }
  std::optional<std::size_t> next();
  float score(std::size_t row) const { return scores_[row]; }

 private:
  std::vector<float> scores_;
  std::vector<std::size_t> order_;  // the rows above the threshold, sorted up to sorted_
  std::size_t sorted_ = 0, taken_ = 0, batch_;
};

// Then, in the same read transaction as `rows`: the texts of the best rows until `limit` read (rows whose
// texts do not read as text are passed over, as if never scored).
Result<std::vector<MemoryHit>> read_best_memories(Db& db, std::string_view project_path, const MemoryRows& rows,
                                                  RankedRows& ranked, std::size_t limit);

// Newest first, without scores. Read on the reader, like the count.
Result<std::vector<MemoryHit>> list_memories(AppState& state, std::string_view project_path, std::uint64_t limit);
Result<std::int64_t> count_memories(AppState& state, std::string_view project_path);
Result<std::int64_t> count_memories(Db& db, std::string_view project_path);
Status delete_memory(AppState& state, std::string_view id);
Status clear_memories(AppState& state, std::string_view project_path);

// The PROJECT MEMORY section of a task's system prompt; empty without hits.
std::string memory_recall_block(const std::vector<MemoryHit>& hits);

}  // namespace zorv::memory
