#pragma once
// The worker's commands: worker_start, worker_respond, worker_cancel, worker_set_auto_approve,
// list_models and model_caps.
#include <expected>
#include <string>

#include "base/json.h"
#include "worker/runtime_state.h"
#include "worker/services.h"

namespace zorv {
class CommandTable;
struct AppContext;
}  // namespace zorv

namespace zorv::worker {

void register_commands(CommandTable& table);

// What a worker task uses of the application, for the commands that start one.
WorkerServices worker_services(AppContext& ctx);

// The `response` argument of worker_respond: an object whose `type` is "approve", "reject" (with a
// text `message`) or "answer" (with a text `text`); other members are ignored. The error is the
// argument reader's reason.
std::expected<UserResponse, std::string> parse_user_response(const Json& j);

}  // namespace zorv::worker
