#pragma once
// What a blueprint generation tells the model: the request the UI sends, the facts gathered from the
// developer's answers or from a scan of the repository, and the two messages of the request.
#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "base/json.h"
#include "brain/brain.h"

namespace zorv::blueprint {

inline constexpr std::string_view kImportMode = "import";
inline constexpr std::string_view kDefaultFacts = "A new mobile application. Choose sensible, modern defaults.";

// The developer's answers by key, in byte order of the keys.
using Answers = std::map<std::string, std::string, std::less<>>;

// The `request` argument of blueprint_generate.
struct GenerateRequest {
  std::string project_path;
  std::string mode;  // "quick", "guided" or "import"; only "import" is treated differently
  std::string summary;
  Answers answers;
};

// Reads the request record (snake_case members, unknown ones ignored). The error is the reader's
// reason ("missing field `mode`", "invalid type: integer `1`, expected a string").
std::expected<GenerateRequest, std::string> parse_generate_request(const Json& j);

// The facts of the quick and guided modes: the trimmed summary, then the answers (platform, app_name,
// state_management, backend, auth and features first, then the others in byte order; blank values
// left out), or kDefaultFacts when all that is blank.
std::string input_facts(std::string_view summary, const Answers& answers);

// The nine lines of repository facts of the import mode.
std::string repository_facts(const brain::ProjectBrain& brain);

// The system prompt of the generation, exactly as sent.
std::string_view generation_system_prompt();
// "Create the project blueprint from these facts:\n\n{facts}\n\nMode: {mode}"
std::string generation_user_message(std::string_view facts, std::string_view mode);

}  // namespace zorv::blueprint
