#pragma once
// The function-calling agent's conversation with an OpenAI-compatible chat-completions endpoint:
// at most 15 requests, the model's tool calls run in order between them.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "agent/tools.h"
#include "base/error.h"
#include "base/json.h"
#include "platform/events.h"
#include "platform/runtime.h"

namespace zorv::agent {

inline constexpr int kMaxIterations = 15;
inline constexpr std::string_view kCancelledByUser = "Cancelled by user";

// What one task is started with. Holds a secret: never log it or put it in an event.
struct AgentTaskInputs {
  std::string api_key;
  std::string base_url;
  std::string model;
  std::string project_path;
  std::string prompt;
};

// Knobs tests turn; the defaults are the program's.
struct AgentLoopOptions {
  std::chrono::milliseconds command_timeout = kCommandTimeout;
  std::chrono::milliseconds kill_grace{3000};
};

// The system message: two lines with the project path in the first.
std::string agent_system_prompt(std::string_view project_path);

// The messages of one task, kept as their JSON text: a request costs the serialising of what was
// added since the last one, not of the whole conversation again.
class Conversation {
 public:
  void append(const Json& message);
  std::size_t size() const { return count_; }
  // {"model", "messages", "tools", "tool_choice": "auto"} as compact JSON text.
  std::string request_body(std::string_view model) const;

 private:
  std::string messages_;  // the array's elements, comma-separated
  std::size_t count_ = 0;
};

// Runs the task to its end: success when the model replies without tool calls; otherwise the
// error the task ends with ("Cancelled by user", "Stopped after 15 iterations without completion",
// "LLM request failed: …", "LLM response parse failed: …", "Provider error (…): …",
// "Project path not found: …"). Emits "assistant", "tool_call" and "tool_result" events.
Status agent_loop(platform::EventSink& sink, std::string_view task_id, const platform::CancelFlag& cancel,
                  const AgentTaskInputs& in, const AgentLoopOptions& options = {});

}  // namespace zorv::agent
