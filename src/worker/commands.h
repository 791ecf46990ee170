#pragma once
// The worker's commands: worker_start, worker_respond, worker_cancel, worker_set_auto_approve,
// list_models and model_caps.
namespace zorv {
class CommandTable;
}

namespace zorv::worker {

void register_commands(CommandTable& table);

}  // namespace zorv::worker
