#pragma once
// The conversation of a worker task: a JSON array of {"role", "content"} messages, the system prompt
// and the task first. Long tasks are kept under a byte budget before every request.
#include <cstddef>

#include "base/json.h"

namespace zorv::worker {

inline constexpr std::size_t kHistoryBudgetBytes = 32000;
// The system prompt and the task message are never removed ...
inline constexpr std::size_t kHistoryKeptHead = 2;
// ... and the newest messages are kept even when they alone exceed the budget.
inline constexpr std::size_t kHistoryKeptNewest = 8;

// Bytes of message content: a text content counts its length, a list content the lengths of the text
// members of its objects; anything else counts 0.
std::size_t message_content_size(const Json& message);
std::size_t history_content_size(const Json& history);

// Removes the oldest messages after the kept head while the history is over the budget and more than
// the kept head plus the newest eight remain. An assistant message goes together with the user
// message that follows it, so roles keep alternating (providers reject two messages of one role in a
// row); a user message standing right after the head goes alone for the same reason.
void trim_history(Json& history);

}  // namespace zorv::worker
