/*
 * Measures a conversation in bytes as the text lengths of its message contents, and trims the
 * oldest messages after the kept head until it fits the budget. trim_history measures the whole
 * history once with history_content_size, then subtracts message_content_size of each message it
 * erases, so no message is measured twice.
 */
#include "worker/history.h"

#include <algorithm>

namespace zorv::worker {

namespace {

bool has_role(const Json& message, std::string_view role) {
  const auto it = message.find("role");
  return it != message.end() && it->is_string() && it->get_ref<const std::string&>() == role;
}

}  // namespace

std::size_t message_content_size(const Json& message) {
  if (!message.is_object()) return 0;
  const auto it = message.find("content");
  if (it == message.end()) return 0;
  if (it->is_string()) return it->get_ref<const std::string&>().size();
  if (!it->is_array()) return 0;
  std::size_t size = 0;
  for (const auto& block : *it) {
    if (!block.is_object()) continue;
    const auto text = block.find("text");
    if (text != block.end() && text->is_string()) size += text->get_ref<const std::string&>().size();
  }
  return size;
}

std::size_t history_content_size(const Json& history) {
  std::size_t size = 0;
  for (const auto& m : history) size += message_content_size(m);
  return size;
}

void trim_history(Json& history) {
  if (!history.is_array()) return;
  const std::size_t keep = std::min(kHistoryKeptHead, history.size());
  std::size_t size = history_content_size(history);
  // Example: 11 messages over budget, with an assistant then user pair at index 2. Erasing the
  // pair would leave 9 of the 10 that must stay, so the check below ends the trim and all 11
  // remain.
  while (size > kHistoryBudgetBytes && history.size() > keep + kHistoryKeptNewest) {
    const bool pair = has_role(history[keep], "assistant") && keep + 1 < history.size() &&
                      has_role(history[keep + 1], "user");
    const std::size_t count = pair ? 2 : 1;
    if (history.size() - count < keep + kHistoryKeptNewest) break;
    for (std::size_t i = 0; i < count; ++i) size -= message_content_size(history[keep + i]);
    history.erase(history.begin() + static_cast<std::ptrdiff_t>(keep),
                  history.begin() + static_cast<std::ptrdiff_t>(keep + count));
  }
}

}  // namespace zorv::worker
