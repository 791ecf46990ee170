#pragma once
// The frame around every worker task: registration of its flags and pending reply, the commands'
// side of answering, cancelling and switching auto-approve, and the guarded task body.
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "worker/model_config.h"
#include "worker/runtime_state.h"
#include "worker/services.h"

namespace zorv::worker {


// Inserts a fresh cancel flag (false) and an auto-approve flag (the given value) under the task id,
// replacing any entry already there.
WorkerTaskFlags register_worker_task(WorkerRuntime& rt, std::string_view task_id, bool auto_approve);
// Removes the task id from all three maps; a pending reply is dropped, which closes its channel.
void unregister_worker_task(WorkerRuntime& rt, std::string_view task_id);
// A new reply channel for the task; an earlier pending sender is replaced and dropped.
ReplyReceiver register_pending_reply(WorkerRuntime& rt, std::string_view task_id);

// worker_respond: true when the response reached a waiting side.
bool respond_to_worker(WorkerRuntime& rt, std::string_view task_id, UserResponse response);
// worker_cancel: sets the cancel flag and wakes a waiting reply with Cancel.
void cancel_worker(WorkerRuntime& rt, std::string_view task_id);
// worker_set_auto_approve: applies from the next call that needs approval.
void set_worker_auto_approve(WorkerRuntime& rt, std::string_view task_id, bool on);

// What one task holds for its whole life besides its flags.
struct WorkerTaskInputs {
  std::string task_id;
  WorkerConfig config;
  bool auto_approve = false;
  bool plan_mode = false;
  std::string project_path;
  std::string prompt;
  std::string chat_id;  // empty when the UI sent none
  // What the user wrote, when the prompt quotes more (a chat's follow-up quotes its earlier
  // exchanges): the memory capture keeps this, not the quote. Empty: the prompt.
  std::string request;
};

// The loop a task runs: worker_loop, or another body in tests.
using WorkerLoopFn = std::function<Status(const WorkerServices&, const WorkerTaskInputs&, const WorkerTaskFlags&)>;

// The task body: runs the loop under run_guarded (an escaping exception becomes kGuardedFailure),
// unregisters the task, then emits `error` (on failure) and exactly one `done`.
void run_worker_task(const WorkerServices& services, const WorkerTaskInputs& in, const WorkerTaskFlags& flags,
                     const WorkerLoopFn& loop);

// Registers the task's flags, then spawns run_worker_task on the runtime, so a cancel or an
// auto-approve switch sent right after the start is never lost. Returns at once; worker_loop is the
// loop unless another is given.
void start_worker_task(const WorkerServices& services, WorkerTaskInputs in, WorkerLoopFn loop = {});

}  // namespace zorv::worker
