#pragma once
// project_map_get, project_map_build (the whole map, or by folder with "view": "folders").
namespace zorv {
class CommandTable;
}

namespace zorv::projectmap {

void register_commands(CommandTable& table);

}  // namespace zorv::projectmap
