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

namespace zorv {
struct AppContext;
class CommandTable;
}  // namespace zorv

namespace zorv::worker {

// Reads a UserResponse: an object whose `type` is "approve", "reject" (with a text `message`) or
// "answer" (with a text `text`); other members are ignored. The error is the reader's reason.
std::expected<UserResponse, std::string> parse_user_response(const Json& j);

// The two flags a running task keeps for its whole life.
struct WorkerTaskFlags {
  platform::CancelFlag cancel;
  SharedFlag auto_approve;
};

// Inserts a fresh cancel flag (false) and an auto-approve flag (the given value) under the task id,
// replacing any entry already there.
WorkerTaskFlags register_worker_task(WorkerRuntime& rt, std::string_view task_id, bool auto_approve);
// Removes the task id from all three maps; a pending reply is dropped, which closes its channel.
void unregister_worker_task(WorkerRuntime& rt, std::string_view task_id);
// A new reply channel for the task; an earlier pending sender is replaced and dropped.
ReplyReceiver register_pending_reply(WorkerRuntime& rt, std::string_view task_id);

// worker_respond: true when the response reached a waiting side.
bool respond_to_worker(WorkerRuntime& rt, std::string_view task_id, UserResponse response);
// worker_cancel: sets the cancel flag and wakes a waiting reply with Reject "cancelled".
void cancel_worker(WorkerRuntime& rt, std::string_view task_id);
// worker_set_auto_approve: applies from the next call that needs approval.
void set_worker_auto_approve(WorkerRuntime& rt, std::string_view task_id, bool on);

inline constexpr std::string_view kGuardedFailure =
    "Internal agent error (panic) — please retry. This has been guarded.";

// What one task holds for its whole life besides its flags.
struct WorkerTaskInputs {
  std::string task_id;
  WorkerConfig config;
  bool auto_approve = false;
  bool plan_mode = false;
  std::string project_path;
  std::string prompt;
  std::string chat_id;  // empty when the UI sent none
};

// The loop a task runs: worker_loop, or another body in tests.
using WorkerLoopFn = std::function<Status(AppContext&, const WorkerTaskInputs&, const WorkerTaskFlags&)>;
// Calls worker_loop with the task's inputs and flags.
Status run_worker_loop(AppContext& ctx, const WorkerTaskInputs& in, const WorkerTaskFlags& flags);

// The task body: runs the loop under a guard (an escaping exception becomes kGuardedFailure),
// unregisters the task, then emits `error` (on failure) and exactly one `done`.
void run_worker_task(AppContext& ctx, const WorkerTaskInputs& in, const WorkerTaskFlags& flags,
                     const WorkerLoopFn& loop);

// Registers the task's flags, then spawns run_worker_task on the runtime, so a cancel or an
// auto-approve switch sent right after the start is never lost. Returns at once.
void start_worker_task(AppContext& ctx, WorkerTaskInputs in, WorkerLoopFn loop = run_worker_loop);

}  // namespace zorv::worker
