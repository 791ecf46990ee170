#pragma once
// The blueprint's commands: blueprint_get, blueprint_save, blueprint_generate and scaffold_project.
namespace zorv {
class CommandTable;
}

namespace zorv::blueprint {

void register_commands(CommandTable& table);

}  // namespace zorv::blueprint
