/*
 * Keeps every worker task's state in three maps of WorkerRuntime, each guarded by its own mutex:
 * cancel flags, auto-approve flags and pending reply senders. A task is registered before it is
 * spawned. Its loop holds the shared flags, and commands reach it by looking up its id. When the
 * task's body ends, all three entries are removed before `done` is emitted.
 */
#include "worker/runtime.h"

#include <mutex>

#include "platform/guarded.h"
#include "worker/events.h"
#include "worker/loop.h"

namespace zorv::worker {

WorkerTaskFlags register_worker_task(WorkerRuntime& rt, std::string_view task_id, bool auto_approve) {
  // Both flags are shared pointers held by the map and by the task, so a command changes what the
  // running loop reads.
  WorkerTaskFlags flags{platform::new_cancel_flag(), std::make_shared<std::atomic_bool>(auto_approve)};
  {
    std::lock_guard l(rt.cancel_mutex);
    rt.cancel_flags.insert_or_assign(std::string(task_id), flags.cancel);
  }
  {
    std::lock_guard l(rt.auto_approve_mutex);
    rt.auto_approve.insert_or_assign(std::string(task_id), flags.auto_approve);
  }
  return flags;
}

void unregister_worker_task(WorkerRuntime& rt, std::string_view task_id) {
  {
    std::lock_guard l(rt.cancel_mutex);
    if (auto it = rt.cancel_flags.find(task_id); it != rt.cancel_flags.end()) rt.cancel_flags.erase(it);
  }
  // Declared before the lock, so it is destroyed after the lock is released, outside
  // pending_mutex.
  ReplySender dropped;  // closed after the lock is released
  {
    std::lock_guard l(rt.pending_mutex);
    if (auto it = rt.pending.find(task_id); it != rt.pending.end()) {
      dropped = std::move(it->second);
      rt.pending.erase(it);
    }
  }
  {
    std::lock_guard l(rt.auto_approve_mutex);
    if (auto it = rt.auto_approve.find(task_id); it != rt.auto_approve.end()) rt.auto_approve.erase(it);
  }
}

ReplyReceiver register_pending_reply(WorkerRuntime& rt, std::string_view task_id) {
  auto [tx, rx] = platform::OneShot<UserResponse>::make();
  // Same reason as in unregister: the replaced sender is dropped after the lock is released.
  ReplySender replaced;
  {
    std::lock_guard l(rt.pending_mutex);
    auto it = rt.pending.find(task_id);
    if (it == rt.pending.end()) {
      rt.pending.emplace(std::string(task_id), std::move(tx));
    } else {
      replaced = std::move(it->second);
      it->second = std::move(tx);
    }
  }
  return std::move(rx);
}

bool respond_to_worker(WorkerRuntime& rt, std::string_view task_id, UserResponse response) {
  std::lock_guard l(rt.pending_mutex);
  auto it = rt.pending.find(task_id);
  if (it == rt.pending.end()) return false;
  // The entry is erased before sending, so a second response for the same id returns false.
  ReplySender tx = std::move(it->second);
  rt.pending.erase(it);
  return tx.send(std::move(response));
}

void cancel_worker(WorkerRuntime& rt, std::string_view task_id) {
  {
    std::lock_guard l(rt.cancel_mutex);
    if (auto it = rt.cancel_flags.find(task_id); it != rt.cancel_flags.end()) it->second->exchange(true);
  }
  std::lock_guard l(rt.pending_mutex);
  auto it = rt.pending.find(task_id);
  if (it == rt.pending.end()) return;
  ReplySender tx = std::move(it->second);
  rt.pending.erase(it);
  // Sent while pending_mutex is held, after the cancel flag is already set, so a woken waiter sees
  // the flag.
  tx.send(UserResponse{UserResponse::Type::Cancel, {}, {}});
}

void set_worker_auto_approve(WorkerRuntime& rt, std::string_view task_id, bool on) {
  std::lock_guard l(rt.auto_approve_mutex);
  if (auto it = rt.auto_approve.find(task_id); it != rt.auto_approve.end()) it->second->exchange(on);
}

void run_worker_task(const WorkerServices& services, const WorkerTaskInputs& in, const WorkerTaskFlags& flags,
                     const WorkerLoopFn& loop) {
  const Status outcome = platform::run_guarded([&] { return loop(services, in, flags); });
  // Unregistered before `done` goes out, so a later command finds no entry and has no effect.
  unregister_worker_task(services.workers, in.task_id);
  if (!outcome) emit_worker_event(services.events, in.task_id, ErrorEvent{app_error_display(outcome.error())});
  emit_worker_event(services.events, in.task_id, DoneEvent{});
}

void start_worker_task(const WorkerServices& services, WorkerTaskInputs in, WorkerLoopFn loop) {
  if (!loop) loop = worker_loop;
  const WorkerTaskFlags flags = register_worker_task(services.workers, in.task_id, in.auto_approve);
  services.runtime.spawn([services, in = std::move(in), flags, loop = std::move(loop)] {
    run_worker_task(services, in, flags, loop);
  });
}

}  // namespace zorv::worker
