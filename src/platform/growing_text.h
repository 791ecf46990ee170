#pragma once
// Text blocks that grow while a reply streams (a worker's reply and reasoning). Each of their events
// carries the whole text so far; the window sends the page only what it lacks, and an event still
// waiting to go out is dropped when a later one of the same block arrives.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/json.h"

namespace zorv::platform {

// "task|type|id" for an event of a growing block, nothing for every other event.
std::optional<std::string> growing_block_key(std::string_view event, const Json& payload);

// The task whose stream has ended with this event, when it is such an event.
std::optional<std::string> ended_task(std::string_view event, const Json& payload);

// What the page has of each growing block. Not thread-safe: the window's thread owns it.
class SentTexts {
 public:
  // Records that the page now has content for key. Returns how many leading bytes it already had:
  // the length of the text sent before when content extends it (only the rest need go), 0 otherwise.
  std::size_t update(const std::string& key, std::string_view content);
  // Forgets the blocks of a task whose stream ended.
  void forget_task(std::string_view task_id);
  std::size_t blocks() const { return sent_.size(); }

 private:
  std::unordered_map<std::string, std::string> sent_;
};

}  // namespace zorv::platform
