/*
 * Turns a start request into a running agent task. It reads the provider settings, moves them with
 * the request into one inputs value, and registers a new task id with a fresh cancel flag in the
 * task map. Then it spawns the loop on the runtime. The spawned body runs agent_loop, removes the
 * id from the map, and only then emits the closing event, so a UI that sees done or error finds
 * the task already gone.
 */
#include "agent/task.h"

#include <optional>
#include <utility>

#include "agent/events.h"
#include "platform/guarded.h"
#include "platform/ids.h"
#include "store/settings.h"

namespace zorv::agent {

Result<model::ProviderSettings> resolve_agent_settings(AppState& state, const Deployment& deployment) {
  return model::read_provider_settings(state, deployment, {"ai.model"});
}

void run_agent_task(AgentTaskRuntime& tasks, platform::EventSink& sink, const std::string& task_id,
                    const platform::CancelFlag& cancel, const AgentTaskInputs& in, const AgentLoopOptions& options) {
  const Status outcome = platform::run_guarded([&] { return agent_loop(sink, task_id, cancel, in, options); });
  // Erasing before the closing event also lets stop_for_exit's wait on the map's size end as soon
  // as the loop has returned.
  tasks.erase(task_id);
  if (outcome) {
    emit_agent_event(sink, {task_id, "done", "", std::nullopt});
  } else {
    emit_agent_event(sink, {task_id, "error", app_error_display(outcome.error()), std::nullopt});
  }
}

Result<std::string> start_agent_task(const AgentServices& s, AgentRequest request, const AgentLoopOptions& options) {
  auto settings = resolve_agent_settings(s.state, s.deployment);
  if (!settings) return std::unexpected(settings.error());
  AgentTaskInputs in{std::move(settings->api_key), std::move(settings->base_url), std::move(settings->model),
                     std::move(request.project_path), std::move(request.prompt)};
  std::string task_id = platform::new_uuid_v4();
  platform::CancelFlag cancel = platform::new_cancel_flag();
  s.tasks.insert(task_id, cancel);
  // The map and sink are captured by reference, which holds because AgentServices refers to values
  // the application owns for its life. The id, flag, inputs and options are copied or moved in, so
  // the task does not depend on this frame.
  s.runtime.spawn([&tasks = s.tasks, &sink = s.events, task_id, cancel, in = std::move(in), options] {
    run_agent_task(tasks, sink, task_id, cancel, in, options);
  });
  return task_id;
}

}  // namespace zorv::agent
