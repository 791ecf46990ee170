#pragma once
// The test agent's commands: test_agent_start and test_agent_cancel.
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "test_agent/run.h"

namespace zorv {
class CommandTable;
struct AppContext;
}  // namespace zorv

namespace zorv::test_agent {

void register_commands(CommandTable& table);

// What a run uses of the application.
TestAgentServices test_agent_services(AppContext& ctx);

}  // namespace zorv::test_agent
