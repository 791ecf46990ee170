#pragma once
// The four tools of the function-calling agent: their schemas as offered to the model, the
// containment rule for the paths it gives, and running one call inside the project.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "platform/runtime.h"

namespace zorv::agent {

inline constexpr std::size_t kEventResultLimit = 4000;   // a tool_result event's content
inline constexpr std::size_t kModelResultLimit = 12000;  // a tool message in the conversation
inline constexpr std::chrono::seconds kCommandTimeout{180};

// read_file, write_file, list_dir and run_command, members in the order the provider is sent them.
const Json& agent_tool_schemas();

// The text unchanged when it has at most max_bytes and nothing `unread`; else its longest beginning of
// at most max_bytes that ends on a character boundary, then "…\n[truncated {} chars]" with the number
// of bytes cut, those never read included.
std::string truncate_chars_note(std::string_view text, std::size_t max_bytes, std::size_t unread = 0);

// One call as the model wrote it in `tool_calls`; whatever is missing or mistyped reads as empty.
struct AgentToolCall {
  std::string id;
  std::string name;
  Json arguments = Json::object();  // the parsed arguments text; an empty object when not JSON

  static AgentToolCall from_json(const Json& call);
  // A text member of the arguments; the empty text otherwise.
  std::string arg(std::string_view key) const;
};

// The "tool_call" event's content.
std::string describe_tool_call(const AgentToolCall& call);

struct ToolEnv {
  std::string project_root;  // the project path as given
  platform::CancelFlag cancel;
  std::chrono::milliseconds command_timeout = kCommandTimeout;  // shortened by tests
  std::chrono::milliseconds kill_grace{3000};
};

// A call's result: its text, and how many bytes of what it stands for were left unread (a large file
// is held only as far as the model is shown it).
struct ToolResult {
  std::string text;
  std::size_t unread = 0;
};

// Runs one call. Failures are the texts the model reads after "ERROR: "; a command stopped by the
// cancel flag fails with a Cancelled error.
Result<ToolResult> run_agent_tool(const ToolEnv& env, const AgentToolCall& call);

}  // namespace zorv::agent
