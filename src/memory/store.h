#pragma once
// Project memory: short facts about earlier work on a project, each stored with the vector of its text,
// recalled by similarity to a new task's prompt.
#include <cstdint>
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
// scores that are not numbers sort last). The rows are copied out under the database lock; decoding,
// scoring and sorting run after it is released. Unreadable rows are skipped; a stepping error ends the
// read with the rows read so far.
Result<std::vector<MemoryHit>> recall_memories(AppState& state, std::string_view project_path, const Vector& query,
                                               std::size_t limit);

// The two halves of recall_memories. Under the database lock the rows are copied out: their texts into
// one arena and their vectors into one block of floats; rows whose vector has another length than the
// query's score -1 and can never be recalled, so they are not copied. Scoring and ranking run after the
// lock is released.
struct MemoryRows {
  std::size_t dimensions = 0;
  // Row-major, `dimensions` floats a row; left uninitialised where no row was copied.
  std::unique_ptr<float[]> vectors;
  std::string arena;           // id, kind, text and created_at of every row, back to back
  struct Texts {
    std::uint32_t id, kind, text, created, end;  // offsets into the arena
  };
  std::vector<Texts> texts;
  std::size_t size() const { return texts.size(); }
};
Result<MemoryRows> load_memory_rows(AppState& state, std::string_view project_path, std::size_t dimensions);
// One score per row, each the same float dot_product gives (its sum in index order).
std::vector<float> score_memory_rows(const MemoryRows& rows, const Vector& query);
std::vector<MemoryHit> rank_memories(const MemoryRows& rows, const Vector& query, std::size_t limit);

// Newest first, without scores.
Result<std::vector<MemoryHit>> list_memories(AppState& state, std::string_view project_path, std::uint64_t limit);
Result<std::int64_t> count_memories(AppState& state, std::string_view project_path);
Status delete_memory(AppState& state, std::string_view id);
Status clear_memories(AppState& state, std::string_view project_path);

// The PROJECT MEMORY section of a task's system prompt; empty without hits.
std::string memory_recall_block(const std::vector<MemoryHit>& hits);

}  // namespace zorv::memory
