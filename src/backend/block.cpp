/*
 * Builds the backend section of the worker's system prompt from the project's backend file.
 * mentions_backend gates the work, so the file is read only for a prompt with a backend keyword.
 * The file's JSON then gives a trimmed "summary" and up to kMaxEndpoints "endpoints" entries, each
 * turned into one line by endpoint_line, and both go under kHeader. text_member turns any missing
 * or non-text member into an empty text, so no shape of valid JSON fails here.
 */
#include "backend/block.h"

#include "backend/backend_file.h"
#include "base/json.h"
#include "base/utf8.h"
#include "platform/unicode.h"

namespace zorv::backend {

namespace {

constexpr std::string_view kHeader =
    "\n\n====\n\nKNOWN BACKEND API (the user connected their backend \xE2\x80\x94 use these REAL endpoints and shapes "
    "instead of guessing or inventing routes)\n\n";
constexpr std::size_t kMaxEndpoints = 50;

std::string text_member(const Json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

std::string endpoint_line(const Json& e) {
  // This is the same line an object without method or route would give, and it still counts toward
  // the limit.
  if (!e.is_object()) return "-  \n";
  // An empty url still wins over the path: it is what the user's collection said.
  std::string route;
  if (const auto url = e.find("url"); url != e.end() && url->is_string()) {
    route = url->get<std::string>();
  } else {
    route = text_member(e, "path");
  }
  const std::string name = text_member(e, "name");
  // {"method":"GET","path":"/users","name":"List"} gives "- GET /users  (List)".
  std::string line = "- " + text_member(e, "method") + " " + route;
  if (!name.empty()) line += "  (" + name + ")";
  line += '\n';
  return line;
}

}  // namespace

bool mentions_backend(std::string_view task_prompt) {
  const std::string lower = platform::to_lower(task_prompt);
  for (const std::string_view word : kBackendKeywords)
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

std::optional<std::string> backend_block(std::string_view task_prompt, std::string_view project_path) {
  if (!mentions_backend(task_prompt)) return std::nullopt;
  const auto text = read_backend_summary(project_path);
  if (!text) return std::nullopt;
  // Parsed without exceptions: malformed text gives a discarded value and so no section, never a
  // throw.
  const Json doc = Json::parse(*text, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;

  std::string summary;
  std::string lines;
  if (doc.is_object()) {
    summary = std::string(trim_white_space(text_member(doc, "summary")));
    if (const auto endpoints = doc.find("endpoints"); endpoints != doc.end() && endpoints->is_array()) {
      std::size_t taken = 0;
      for (const Json& e : *endpoints) {
        // taken is compared before it grows, so the 51st entry breaks out and at most 50 lines are
        // kept.
        if (taken++ == kMaxEndpoints) break;
        lines += endpoint_line(e);
      }
    }
  }
  if (summary.empty() && lines.empty()) return std::nullopt;

  std::string block(kHeader);
  if (!summary.empty()) block += summary + "\n\n";
  if (!lines.empty()) block += "Endpoints:\n" + lines;
  return block;
}

}  // namespace zorv::backend
