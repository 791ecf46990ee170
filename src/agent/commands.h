#pragma once
// The function-calling agent's commands: start_agent_task and cancel_agent_task.
#include "agent/services.h"

namespace zorv {
class CommandTable;
struct AppContext;
}  // namespace zorv

namespace zorv::agent {

void register_commands(CommandTable& table);

// What an agent task uses of the application, for the command that starts one.
AgentServices agent_services(AppContext& ctx);

}  // namespace zorv::agent
