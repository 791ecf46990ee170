#pragma once
// The vault panel's commands: vault_status, vault_setup, vault_unlock, vault_lock, vault_list,
// vault_upsert, vault_reveal, vault_delete.
namespace zorv {
class CommandTable;
}

namespace zorv::vault {

void register_commands(CommandTable& table);

}  // namespace zorv::vault
