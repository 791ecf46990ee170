#pragma once
#include "app/dispatch.h"

namespace zorv {

// Every command of the program: each module's register_*_commands, one line each.
CommandTable build_command_table();

}  // namespace zorv
