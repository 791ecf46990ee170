#pragma once
// The project scan's command: analyze_project.
namespace zorv {
class CommandTable;
}

namespace zorv::brain {

void register_commands(CommandTable& table);

}  // namespace zorv::brain
