#pragma once
// scan_secrets: the credentials in a prompt, for the UI to move into the vault.
namespace zorv {
class CommandTable;
}

namespace zorv::scanner {

void register_commands(CommandTable& table);

}  // namespace zorv::scanner
