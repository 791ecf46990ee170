#pragma once
// The `agent-event` stream of the function-calling agent.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "platform/events.h"

namespace zorv::agent {

inline constexpr std::string_view kAgentEventName = "agent-event";

// kind: "assistant", "tool_call", "tool_result", "error" or "done".
struct AgentEvent {
  std::string task_id;
  std::string kind;
  std::string content;
  std::optional<std::string> tool;  // left out of the payload when absent
};

// {"task_id", "kind", "content", then "tool" only when present}.
Json to_json(const AgentEvent& e);

// Emits one `agent-event`; a failure to build or deliver it is dropped.
void emit_agent_event(platform::EventSink& sink, const AgentEvent& e);

}  // namespace zorv::agent
