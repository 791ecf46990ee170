#include "agent/task.h"

#include <optional>
#include <utility>

#include "agent/events.h"
#include "platform/ids.h"
#include "store/settings.h"
#include "worker/runtime.h"

namespace zorv::agent {

Result<model::ProviderSettings> resolve_agent_settings(AppState& state, const Deployment& deployment) {
  return model::read_provider_settings(state, deployment, {"ai.model"});
}

void run_agent_task(AgentTaskRuntime& tasks, platform::EventSink& sink, const std::string& task_id,
                    const platform::CancelFlag& cancel, const AgentTaskInputs& in, const AgentLoopOptions& options) {
  Status outcome;
  try {
    outcome = agent_loop(sink, task_id, cancel, in, options);
  } catch (...) {
    // One task's internal fault must neither end the application nor leave its stream unclosed.
    outcome = fail(std::string(worker::kGuardedFailure));
  }
  tasks.erase(task_id);
  if (outcome) {
    emit_agent_event(sink, {task_id, "done", "", std::nullopt});
  } else {
    emit_agent_event(sink, {task_id, "error", app_error_display(outcome.error()), std::nullopt});
  }
}

Result<std::string> start_agent_task(AppState& state, const Deployment& deployment, AgentTaskRuntime& tasks,
                                     platform::Runtime& runtime, platform::EventSink& sink,
                                     std::string project_path, std::string prompt,
                                     const AgentLoopOptions& options) {
  auto settings = resolve_agent_settings(state, deployment);
  if (!settings) return std::unexpected(settings.error());
  AgentTaskInputs in{std::move(settings->api_key), std::move(settings->base_url), std::move(settings->model),
                     std::move(project_path), std::move(prompt)};
  std::string task_id = platform::new_uuid_v4();
  platform::CancelFlag cancel = platform::new_cancel_flag();
  tasks.insert(task_id, cancel);
  runtime.spawn([&tasks, &sink, task_id, cancel, in = std::move(in), options] {
    run_agent_task(tasks, sink, task_id, cancel, in, options);
  });
  return task_id;
}

}  // namespace zorv::agent
