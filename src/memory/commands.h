#pragma once
// memory_list, memory_count, memory_search, memory_add, memory_delete, memory_clear.
namespace zorv {
class CommandTable;
}

namespace zorv::memory {

void register_commands(CommandTable& table);

}  // namespace zorv::memory
