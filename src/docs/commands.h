#pragma once
// docs_index (asynchronous) and docs_status.
namespace zorv {
class CommandTable;
}

namespace zorv::docs {

void register_commands(CommandTable& table);

}  // namespace zorv::docs
