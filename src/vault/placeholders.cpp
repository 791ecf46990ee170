#include "vault/placeholders.h"


namespace zorv::vault {

std::string expand_vault_placeholders(AppState& state, VaultState& vault, std::string_view project_path,
                                      std::string_view text) {
  (void)state;
  (void)project_path;
  if (text.find(kPlaceholderOpen) == std::string_view::npos || !vault.is_unlocked()) return std::string(text);
  // The vault's entry storage does not exist in this build, so no entry can be visible to the project
  // and every placeholder stays as written.
  return std::string(text);
}

}  // namespace zorv::vault
