// The worker commands: start a task, answer it, cancel it, switch its auto-approval; the model catalogue.
#include "worker/commands.h"

#include <fmt/format.h>

#include "app/context.h"
#include "app/dispatch.h"
#include "platform/ids.h"
#include "worker/catalogue.h"
#include "worker/model_config.h"
#include "worker/runtime.h"

namespace zorv::worker {

// Picks the eight members a worker task is given out of the context, in the order WorkerServices
// lists them; worker_start builds this on each call.
WorkerServices worker_services(AppContext& ctx) {
  return {ctx.state, ctx.deployment, ctx.events, ctx.workers, ctx.vault, ctx.map_builds, ctx.env_probe, ctx.runtime};
}

// The checks run in a fixed order, so the first one that fails names the error: not an object, no
// `type`, a `type` that is not a string, then an unknown tag. For example {"type":"reject"}
// without `message` fails with text_field's reason for `message`.
std::expected<UserResponse, std::string> parse_user_response(const Json& j) {
  if (!j.is_object())
    return std::unexpected(
        fmt::format("invalid type: {}, expected internally tagged enum UserResponse", describe_json_value(j)));
  auto tag = j.find("type");
  if (tag == j.end()) return std::unexpected("missing field `type`");
  if (!tag->is_string())
    return std::unexpected(fmt::format("invalid type: {}, expected variant identifier", describe_json_value(*tag)));
  // get_ref is reached only after the string check above, so it cannot throw here.
  const auto& type = tag->get_ref<const std::string&>();
  UserResponse r;
  // Approve reads no other member.
  if (type == "approve") {
    r.type = UserResponse::Type::Approve;
  } else if (type == "reject") {
    auto m = text_field(j, "message");
    if (!m) return std::unexpected(m.error());
    r.type = UserResponse::Type::Reject;
    r.message = std::move(*m);
  } else if (type == "answer") {
    auto t = text_field(j, "text");
    if (!t) return std::unexpected(t.error());
    r.type = UserResponse::Type::Answer;
    r.text = std::move(*t);
  } else {
    return std::unexpected(
        fmt::format("unknown variant `{}`, expected one of `approve`, `reject`, `answer`", type));
  }
  return r;
}

// Each entry gives a command name, its mode, its arguments in order and the handler that builds
// its reply.
void register_commands(CommandTable& t) {
  t.add("worker_start", Mode::Task,
        {text_arg("projectPath"), text_arg("prompt"), opt_bool_arg("autoApprove"), opt_text_arg("chatId"),
         opt_text_arg("modelOverride"), opt_bool_arg("planMode"), opt_text_arg("request")},
        [](AppContext& ctx, const Args& a) {
          // The model config is resolved first, so a failure replies with its error and no task id
          // is made and no task started.
          auto config = resolve_worker_model_config(ctx.state, ctx.deployment, a.opt_text("modelOverride"));
          if (!config) return reply_error(config.error());
          // Missing flags default to false; a missing chatId or request defaults to an empty
          // string.
          WorkerTaskInputs in{platform::new_uuid_v4(),
                              std::move(*config),
                              a.opt_flag("autoApprove").value_or(false),
                              a.opt_flag("planMode").value_or(false),
                              a.text("projectPath"),
                              a.text("prompt"),
                              a.opt_text("chatId").value_or(""),
                              a.opt_text("request").value_or("")};
          // The id is copied out before `in` is moved into start_worker_task, since the moved-from
          // value may no longer hold it.
          const std::string id = in.task_id;
          start_worker_task(worker_services(ctx), std::move(in));
          // The reply is the new task's id, which worker_respond, worker_cancel and
          // worker_set_auto_approve take as taskId.
          return Reply::resolve(id);
        });
  t.add("worker_respond", Mode::Sync, {text_arg("taskId"), value_arg("response")}, [](AppContext& ctx, const Args& a) {
    auto response = parse_user_response(a.value("response"));
    // A malformed response is refused with the command and argument named, before any worker is
    // touched.
    if (!response) return Reply::reject(Json(arg_rejection(a.command(), "response", response.error())));
    return Reply::resolve(respond_to_worker(ctx.workers, a.text("taskId"), std::move(*response)));
  });
  t.add("worker_cancel", Mode::Sync, {text_arg("taskId")}, [](AppContext& ctx, const Args& a) {
    cancel_worker(ctx.workers, a.text("taskId"));
    // Always replies null; cancel_worker gives nothing back.
    return Reply::resolve(nullptr);
  });
  t.add("worker_set_auto_approve", Mode::Sync, {text_arg("taskId"), bool_arg("on")}, [](AppContext& ctx, const Args& a) {
    set_worker_auto_approve(ctx.workers, a.text("taskId"), a.flag("on"));
    return Reply::resolve(nullptr);
  });
  // Uses no application state; reply_result turns a failed listing into an error reply.
  t.add("list_models", Mode::Async, {text_arg("baseUrl"), text_arg("apiKey")}, [](AppContext&, const Args& a) {
    return reply_result(list_models(a.text("baseUrl"), a.text("apiKey")));
  });
  t.add("model_caps", Mode::Sync, {text_arg("model"), text_arg("baseUrl")}, [](AppContext&, const Args& a) {
    return Reply::resolve(Json(model_caps(a.text("model"), a.text("baseUrl"))));
  });
}

}  // namespace zorv::worker
