#pragma once
// The file explorer's commands: fs_tree, fs_read, fs_write.
namespace zorv {
class CommandTable;
}

namespace zorv::files {

void register_commands(CommandTable& table);

}  // namespace zorv::files
