#pragma once
// The function-calling agent's commands: start_agent_task and cancel_agent_task.
namespace zorv {
class CommandTable;
}

namespace zorv::agent {

void register_commands(CommandTable& table);

}  // namespace zorv::agent
