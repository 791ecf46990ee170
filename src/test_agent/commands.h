#pragma once
// The test agent's commands: test_agent_start and test_agent_cancel.
#include <expected>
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

// The `changedFiles` argument: absent or null is none, else a list of texts used as it is. The
// error is the argument reader's reason.
std::expected<std::optional<std::vector<std::string>>, std::string> parse_changed_files(const std::optional<Json>& v);

}  // namespace zorv::test_agent
