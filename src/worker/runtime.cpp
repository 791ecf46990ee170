#include "worker/runtime.h"

#include <exception>
#include <fmt/format.h>
#include <mutex>

#include "app/context.h"
#include "app/dispatch.h"
#include "worker/events.h"
#include "worker/loop.h"

namespace zorv::worker {

namespace {

std::expected<std::string, std::string> text_member(const Json& j, std::string_view key) {
  auto it = j.find(key);
  if (it == j.end()) return std::unexpected(fmt::format("missing field `{}`", key));
  if (!it->is_string())
    return std::unexpected(fmt::format("invalid type: {}, expected a string", describe_json_value(*it)));
  return it->get<std::string>();
}

}  // namespace

std::expected<UserResponse, std::string> parse_user_response(const Json& j) {
  if (!j.is_object())
    return std::unexpected(
        fmt::format("invalid type: {}, expected internally tagged enum UserResponse", describe_json_value(j)));
  auto tag = j.find("type");
  if (tag == j.end()) return std::unexpected("missing field `type`");
  if (!tag->is_string())
    return std::unexpected(fmt::format("invalid type: {}, expected variant identifier", describe_json_value(*tag)));
  const auto& type = tag->get_ref<const std::string&>();
  UserResponse r;
  if (type == "approve") {
    r.type = UserResponse::Type::Approve;
  } else if (type == "reject") {
    auto m = text_member(j, "message");
    if (!m) return std::unexpected(m.error());
    r.type = UserResponse::Type::Reject;
    r.message = std::move(*m);
  } else if (type == "answer") {
    auto t = text_member(j, "text");
    if (!t) return std::unexpected(t.error());
    r.type = UserResponse::Type::Answer;
    r.text = std::move(*t);
  } else {
    return std::unexpected(
        fmt::format("unknown variant `{}`, expected one of `approve`, `reject`, `answer`", type));
  }
  return r;
}

WorkerTaskFlags register_worker_task(WorkerRuntime& rt, std::string_view task_id, bool auto_approve) {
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
  tx.send(UserResponse{UserResponse::Type::Reject, "cancelled", {}});
}

void set_worker_auto_approve(WorkerRuntime& rt, std::string_view task_id, bool on) {
  std::lock_guard l(rt.auto_approve_mutex);
  if (auto it = rt.auto_approve.find(task_id); it != rt.auto_approve.end()) it->second->exchange(on);
}

Status run_worker_loop(AppContext& ctx, const WorkerTaskInputs& in, const WorkerTaskFlags& flags) {
  return worker_loop(in.config, in.auto_approve, in.plan_mode, ctx, in.task_id, flags.cancel, flags.auto_approve,
                     in.project_path, in.prompt, in.chat_id);
}

void run_worker_task(AppContext& ctx, const WorkerTaskInputs& in, const WorkerTaskFlags& flags,
                     const WorkerLoopFn& loop) {
  Status outcome;
  try {
    outcome = loop(ctx, in, flags);
  } catch (...) {
    // One task's internal fault must neither end the application nor stop other tasks.
    outcome = fail(std::string(kGuardedFailure));
  }
  unregister_worker_task(ctx.workers, in.task_id);
  if (!outcome) emit_worker_event(ctx, in.task_id, ErrorEvent{app_error_display(outcome.error())});
  emit_worker_event(ctx, in.task_id, DoneEvent{});
}

void start_worker_task(AppContext& ctx, WorkerTaskInputs in, WorkerLoopFn loop) {
  const WorkerTaskFlags flags = register_worker_task(ctx.workers, in.task_id, in.auto_approve);
  ctx.runtime.spawn([&ctx, in = std::move(in), flags, loop = std::move(loop)] { run_worker_task(ctx, in, flags, loop); });
}

}  // namespace zorv::worker
