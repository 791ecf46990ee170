/*
 * Recognizes worker events that carry a growing text block and records what the page already holds
 * of each block. growing_block_key keys text and reasoning events as task, type and id joined by
 * "|". SentTexts::update stores each key's latest content and reports how much of it was sent
 * before. When ended_task sees a task's "done" event, forget_task drops every key starting with
 * that task.
 */
#include "platform/growing_text.h"

#include <fmt/format.h>

namespace zorv::platform {

std::optional<std::string> growing_block_key(std::string_view event, const Json& payload) {
  if (event != "worker-event" || !payload.is_object()) return std::nullopt;
  const auto type = payload.find("type");
  const auto task = payload.find("task_id");
  const auto id = payload.find("id");
  const auto content = payload.find("content");
  if (type == payload.end() || task == payload.end() || id == payload.end() || content == payload.end()) return std::nullopt;
  if (!type->is_string() || !task->is_string() || !id->is_number_integer() || !content->is_string()) return std::nullopt;
  const auto& t = type->get_ref<const std::string&>();
  if (t != "text" && t != "reasoning") return std::nullopt;
  // For task "t1", type "text" and id 3, the key is "t1|text|3".
  return fmt::format("{}|{}|{}", task->get_ref<const std::string&>(), t, id->get<std::uint64_t>());
}

std::optional<std::string> ended_task(std::string_view event, const Json& payload) {
  if (event != "worker-event" || !payload.is_object()) return std::nullopt;
  // A payload without "type" counts as not done.
  if (payload.value("type", std::string()) != "done") return std::nullopt;
  const auto task = payload.find("task_id");
  if (task == payload.end() || !task->is_string()) return std::nullopt;
  return task->get<std::string>();
}

std::size_t SentTexts::update(const std::string& key, std::string_view content) {
  auto it = sent_.find(key);
  if (it == sent_.end()) {
    sent_.emplace(key, std::string(content));
    return 0;
  }
  std::string& had = it->second;
  // An empty earlier text never counts as extended. With "Hel" stored, "Hello" returns 3 and the
  // text becomes "Hello", while "Help" returns 0 and replaces it.
  const bool extends = !had.empty() && content.size() >= had.size() && content.starts_with(had);
  const std::size_t kept = extends ? had.size() : 0;
  if (extends) had.append(content.substr(kept));
  else had.assign(content);
  return kept;
}

void SentTexts::forget_task(std::string_view task_id) {
  // The "|" keeps forgetting "t1" from also dropping the blocks of "t10".
  const std::string prefix = std::string(task_id) + "|";
  std::erase_if(sent_, [&](const auto& entry) { return entry.first.starts_with(prefix); });
}

}  // namespace zorv::platform
