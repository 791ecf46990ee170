#pragma once
// The credential vault: set-up, lock state, and the entries sealed under the key in the `vault_meta`
// and `vault` tables. Values never leave through an entry listing, an event or an error text.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "store/state.h"
#include "vault/state.h"

namespace zorv::vault {

// One credential as listed; never its value. A global entry has no project path.
struct VaultEntry {
  std::string id;
  std::string name;
  std::string label;
  std::optional<std::string> project_path;
  std::string created_at;
  std::string updated_at;

  bool operator==(const VaultEntry&) const = default;
  auto columns() { return std::tie(id, name, label, project_path, created_at, updated_at); }  // as a row is read
};
// {"id","name","label","project_path" (null when global),"created_at","updated_at"}
void to_json(Json& j, const VaultEntry& e);

struct VaultStatus {
  bool initialized = false;  // a salt is stored
  bool unlocked = false;     // a key is held
};
// [initialized, unlocked]
void to_json(Json& j, const VaultStatus& s);

// A salt row that cannot be read counts as not initialized here (nothing is written on that basis).
Result<VaultStatus> vault_status(AppState& state, VaultState& vault);

// Stores a new salt and the sealed marker in one transaction and keeps the key: the vault is unlocked.
// "Vault already initialized"; "PIN/passphrase must be at least 4 characters" (counted after trimming,
// while the key comes from the passphrase as given).
Status vault_setup(AppState& state, VaultState& vault, std::string_view passphrase);

// "Vault not set up", "Vault corrupt", "bad hex", "Incorrect PIN/passphrase" (the vault keeps the key
// it held, if any). Replaces a held key on success.
Status vault_unlock(AppState& state, VaultState& vault, std::string_view passphrase);

// Forgets the key; its bytes are zeroed.
void vault_lock(VaultState& vault);

// The entries visible from a project: the global ones and those of exactly this path (none or ""
// means global only). Ordered by name in byte order, then the project's entry before a global one
// of the same name. A row that cannot be read is left out.
Result<std::vector<VaultEntry>> list_vault_entries(AppState& state, std::optional<std::string_view> project_path);

// Inserts the entry, or replaces value, label and updated_at of the one with the same name in the same
// scope (none and "" are the same, global, scope). "Vault is locked — unlock it first" writes nothing.
Status vault_store_secret(AppState& state, VaultState& vault, std::string_view name, std::string_view value,
                          std::string_view label, std::optional<std::string_view> project_path);

// The decrypted value. "Vault is locked — unlock it first" (before the database is read), "entry not
// found", or the error of the stored text ("bad hex", "corrupt vault blob", …).
Result<std::string> get_vault_value(AppState& state, VaultState& vault, std::string_view id);

// Deletes the entry, locked or not; an unknown id is no error.
Status vault_delete(AppState& state, std::string_view id);

// The text stored under a `vault_meta` key; none when there is no row. A failed read is the database
// error, never "absent": set-up must not take a read error for a vault that was never set up.
Result<std::optional<std::string>> vault_meta_get(AppState& state, std::string_view key);

}  // namespace zorv::vault
