#pragma once
// The agent's task loop: one whole worker task inside the caller's thread.
#include "base/error.h"
#include "worker/runtime.h"
#include "worker/services.h"

namespace zorv::worker {

// Runs the task until the model completes it, the user cancels or a stop rule fires, streaming
// `worker-event`s under the task's id. Returns success or the error that ended it; never emits the
// final `error` or `done` events, which belong to its caller. Of the inputs it reads the task id, the
// model settings, plan mode, the project path and the prompt; auto-approval comes from the flag.
Status worker_loop(const WorkerServices& services, const WorkerTaskInputs& in, const WorkerTaskFlags& flags);

}  // namespace zorv::worker
