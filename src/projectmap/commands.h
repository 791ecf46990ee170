#pragma once
#include "app/dispatch.h"

namespace zorv::projectmap {

// project_map_get, project_map_build
void register_projectmap_commands(CommandTable& t);

}  // namespace zorv::projectmap
