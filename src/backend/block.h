#pragma once
// The KNOWN BACKEND API section of the worker's system prompt: the summary and endpoints the user
// connected, so the agent uses the real routes instead of inventing them.
#include <optional>
#include <string>
#include <string_view>

namespace zorv::backend {

// Matched as substrings of the lower-cased task prompt, so "apis", "restore" and "authentication"
// count too.
inline constexpr std::string_view kBackendKeywords[] = {
    "api",  "backend", "endpoint", "route",   "request", "fetch", "http", "payload", "integrat",
    "server", "rest",  "graphql",  "auth",    "token",   "json",  "postman", "curl",
};

bool mentions_backend(std::string_view task_prompt);

// The section, separator included, from the project's backend file: none when the prompt names no
// backend keyword (the file is then not read), or the file is missing, unreadable, not JSON, or gives
// neither a summary nor an endpoint. At most 50 endpoint lines.
std::optional<std::string> backend_block(std::string_view task_prompt, std::string_view project_path);

}  // namespace zorv::backend
