#pragma once
// Filling in "{{vault:NAME}}" placeholders with the vault's values right before a tool acts, so the
// model's own text never holds a secret.
#include <string>
#include <string_view>

#include "store/state.h"
#include "vault/state.h"

namespace zorv::vault {

inline constexpr std::string_view kPlaceholderOpen = "{{vault:";

// The text with every placeholder of an entry visible to the project replaced by its value. Never
// fails: a locked vault or any problem leaves the text (or the placeholder concerned) as it was.
std::string expand_vault_placeholders(AppState& state, VaultState& vault, std::string_view project_path,
                                      std::string_view text);

}  // namespace zorv::vault
