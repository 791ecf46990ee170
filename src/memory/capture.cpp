#include "memory/capture.h"

#include "base/text.h"
#include "base/utf8.h"
#include "memory/store.h"
#include "platform/unicode.h"

namespace zorv::memory {

namespace {

constexpr std::string_view kCredentialWords[] = {"key",      "token",    "secret",           "password", "credential",
                                                 "api",      "endpoint", "connection string", "server"};
constexpr std::string_view kDecisionWords[] = {"decid", "architecture", "use ", "switch to", "remove", "replace",
                                               "migrate"};

}  // namespace

std::string truncate_with_ellipsis(std::string_view s, std::size_t n) {
  std::string flat(s);
  for (char& c : flat)
    if (c == '\n') c = ' ';
  std::size_t chars = 0;
  for (std::size_t i = 0; i < flat.size();) {
    if (chars == n) return flat.substr(0, i) + "\xE2\x80\xA6";
    platform::next_char(flat, i);
    ++chars;
  }
  return flat;
}

bool looks_like_credential(std::string_view line) {
  const std::string lower = platform::to_lower(line);
  if (!contains_any(lower, kCredentialWords)) return false;
  if (contains(line, "=") || contains(line, ":")) return true;
  return contains(line, "http");
}

std::vector<CaptureItem> capture_items(std::string_view prompt, std::string_view result, const SecretMasker& mask) {
  const std::string masked_prompt = mask(prompt);
  const std::string masked_result = mask(result);
  std::vector<CaptureItem> items;
  const std::string_view p = trim_white_space(masked_prompt);
  if (!p.empty()) {
    const std::string lower = platform::to_lower(p);
    const char* kind = looks_like_credential(lower) ? "credential" : contains_any(lower, kDecisionWords) ? "decision"
                                                                                                         : "task";
    items.push_back({kind, "User asked: " + truncate_with_ellipsis(p, 400)});
  }
  const std::string_view o = trim_white_space(masked_result);
  if (!o.empty()) items.push_back({"task", "Outcome: " + truncate_with_ellipsis(o, 400)});
  // Credential lines are taken from the prompt as given (masked), not from its trimmed form: a first or
  // last line keeps its own white space until it is trimmed below.
  for (const std::string_view line : split_lines(masked_prompt))
    if (looks_like_credential(line))
      items.push_back({"credential", "Credential/config provided: " + truncate_with_ellipsis(trim_white_space(line), 300)});
  for (auto& item : items) item.text = mask(item.text);
  return items;
}

void capture_task_memories(AppState& state, platform::HttpClient& client, const EmbedConfig& config,
                           std::string_view project_path, std::string_view chat_id, std::string_view prompt,
                           std::string_view result, const SecretMasker& mask, const platform::CancelFlag& cancel) {
  for (const auto& item : capture_items(prompt, result, mask)) {
    const Vector v = embed_text(client, config, item.text, cancel);
    (void)insert_memory(state, project_path, item.kind, item.text, chat_id, v);
  }
}

}  // namespace zorv::memory
