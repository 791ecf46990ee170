// The worker commands: start a task, answer it, cancel it, switch its auto-approval.
#include "app/context.h"
#include "app/dispatch.h"
#include "worker/runtime.h"

namespace zorv::worker {

void register_worker_commands(CommandTable& table) {
  table.add("worker_respond", Mode::Sync, {text_arg("taskId"), value_arg("response")},
            [](AppContext& ctx, const Args& a) {
              auto response = parse_user_response(a.value(1));
              if (!response) return Reply::reject(Json(arg_rejection(a.command(), "response", response.error())));
              return Reply::resolve(respond_to_worker(ctx.workers, a.text(0), std::move(*response)));
            });
  table.add("worker_cancel", Mode::Sync, {text_arg("taskId")}, [](AppContext& ctx, const Args& a) {
    cancel_worker(ctx.workers, a.text(0));
    return Reply::resolve(nullptr);
  });
  table.add("worker_set_auto_approve", Mode::Sync, {text_arg("taskId"), bool_arg("on")},
            [](AppContext& ctx, const Args& a) {
              set_worker_auto_approve(ctx.workers, a.text(0), a.flag(1));
              return Reply::resolve(nullptr);
            });
}

}  // namespace zorv::worker
