#pragma once
// The agent's task loop: one whole worker task inside the caller's thread.
#include <string>

#include "base/error.h"
#include "worker/model_config.h"
#include "worker/runtime_state.h"

namespace zorv {
struct AppContext;
}

namespace zorv::worker {

// Runs the task until the model completes it, the user cancels or a stop rule fires, streaming
// `worker-event`s under task_id. Returns success or the error that ended it; never emits the final
// `error` or `done` events, which belong to its caller.
Status worker_loop(const WorkerConfig& config, bool auto_approve, bool plan_mode, AppContext& ctx,
                   const std::string& task_id, const platform::CancelFlag& cancel, const SharedFlag& auto_approve_flag,
                   const std::string& project_path, const std::string& prompt, const std::string& chat_id);

}  // namespace zorv::worker
