// The worker commands: start a task, answer it, cancel it, switch its auto-approval.
#include "app/context.h"
#include "app/dispatch.h"
#include "platform/ids.h"
#include "worker/runtime.h"

namespace zorv::worker {

void register_worker_commands(CommandTable& table) {
  table.add("worker_start", Mode::Task,
            {text_arg("projectPath"), text_arg("prompt"), opt_bool_arg("autoApprove"), opt_text_arg("chatId"),
             opt_text_arg("modelOverride"), opt_bool_arg("planMode")},
            [](AppContext& ctx, const Args& a) {
              auto config = resolve_worker_model_config(ctx, a.opt_text(4));
              if (!config) return reply_error(config.error());
              WorkerTaskInputs in{platform::new_uuid_v4(), std::move(*config), a.opt_flag(2).value_or(false),
                                  a.opt_flag(5).value_or(false),  a.text(0), a.text(1), a.opt_text(3).value_or("")};
              const std::string id = in.task_id;
              start_worker_task(ctx, std::move(in));
              return Reply::resolve(id);
            });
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
