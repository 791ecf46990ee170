#pragma once
// What a completed agent task leaves behind in project memory: what the user asked, how it ended, and
// the configuration lines the prompt provided — with every secret the scanner finds masked first.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "memory/embeddings.h"
#include "store/state.h"

namespace zorv::memory {

// Line feeds become spaces (carriage returns stay); over n characters: the first n and "…".
std::string truncate_with_ellipsis(std::string_view s, std::size_t n);
// Mentions a key, token, secret, password, credential, api, connection string, endpoint or server (any
// case), and holds "=" or ":", or else "http".
bool looks_like_credential(std::string_view line);

// Every line that looks like a credential keeps its key and separator (the first "=" or ":" outside
// a vault placeholder) and loses its whole value to the mask, but for the placeholders in it: the
// scanner's key/value rule splits "password: hunter22 and token=…" at the "=" and would leave
// "hunter22" in the key. Other lines stay as they are.
std::string mask_credential_values(std::string_view text);

struct CaptureItem {
  std::string kind;  // "task", "decision" or "credential"
  std::string text;
};

// Replaces every secret value found in a text by one fixed mask, vault placeholders kept.
using SecretMasker = std::function<std::string(std::string_view)>;

// The items of one completion, in order: "User asked: …", "Outcome: …", one "Credential/config
// provided: …" per credential-looking prompt line. The prompt and result are masked whole (the prompt's
// credential lines also by mask_credential_values) before they are flattened and cut (a cut must not leave part of a token, a flattened line must not hide a
// "password: …" from the key/value rule), and the asked and outcome items are masked again.
std::vector<CaptureItem> capture_items(std::string_view prompt, std::string_view result, const SecretMasker& mask);

// What capturing uses: the store, the task's client for the embedding calls, the embedding model and
// the masker.
struct CaptureServices {
  AppState& state;
  platform::HttpClient& client;
  const EmbedConfig& embedding;
  const SecretMasker& mask;
};

// One completed task as its memories tell it.
struct CompletedTask {
  std::string_view project_path;
  std::string_view chat_id;
  std::string_view prompt;
  std::string_view result;
};

// Embeds and stores each item; an insertion error loses only that item.
void capture_task_memories(const CaptureServices& services, const CompletedTask& task,
                           const platform::CancelFlag& cancel);

}  // namespace zorv::memory
