#pragma once
// The git panel's commands: git_status, git_diff and the thirteen actions.
namespace zorv {
class CommandTable;
}

namespace zorv::git {

void register_commands(CommandTable& table);

}  // namespace zorv::git
