/*
 * Declares how the toolchain's commands are added to the application's command table.
 */
#pragma once

namespace zorv {
class CommandTable;
}

namespace zorv::toolchain {

// run_doctor.
void register_commands(CommandTable& table);

}  // namespace zorv::toolchain
