#pragma once
// Starting, running and ending one function-calling agent task.
#include <string>

#include "agent/loop.h"
#include "agent/runtime_state.h"
#include "agent/services.h"
#include "base/error.h"
#include "model/settings.h"
#include "platform/deployment.h"
#include "platform/events.h"
#include "platform/runtime.h"
#include "store/state.h"

namespace zorv::agent {

// `ai.api_key` (else resolve_api_key), `ai.base_url` (else the default provider base URL) and
// `ai.model` (else "deepseek-chat"), blank values replaced by their defaults, then provider_defaults.
// Fails only when a setting cannot be read. An empty key is kept: it is sent empty.
Result<model::ProviderSettings> resolve_agent_settings(AppState& state, const Deployment& deployment);

// The task body: runs agent_loop under run_guarded, removes the task from `tasks`, then emits exactly
// one closing event, "done" on success or "error" with the error's display text.
void run_agent_task(AgentTaskRuntime& tasks, platform::EventSink& sink, const std::string& task_id,
                    const platform::CancelFlag& cancel, const AgentTaskInputs& in,
                    const AgentLoopOptions& options = {});

// What the UI asks a task to do.
struct AgentRequest {
  std::string project_path;
  std::string prompt;
};

// Reads the settings, registers a fresh cancel flag under a new task id before the task is spawned
// on the runtime (so a cancel sent right after the start is never lost), and returns the id.
Result<std::string> start_agent_task(const AgentServices& services, AgentRequest request,
                                     const AgentLoopOptions& options = {});

}  // namespace zorv::agent
