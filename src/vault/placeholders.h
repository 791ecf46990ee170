#pragma once
// "{{vault:NAME}}" placeholders: filled in with the vault's values right before a tool acts, and put
// back in place of those values in whatever a tool returns, so the model never holds a secret.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/state.h"
#include "vault/state.h"

namespace zorv::vault {

inline constexpr std::string_view kPlaceholderOpen = "{{vault:";
inline constexpr std::string_view kPlaceholderClose = "}}";

// The length of the placeholder text starts with (up to its first "}}"), or 0 when it starts with none.
inline std::size_t placeholder_length(std::string_view text) {
  if (!text.starts_with(kPlaceholderOpen)) return 0;
  const std::size_t close = text.find(kPlaceholderClose, kPlaceholderOpen.size());
  return close == std::string_view::npos ? 0 : close + kPlaceholderClose.size();
}

// "{{vault:" + name + "}}"
std::string vault_placeholder(std::string_view name);

// Secret values, each mapped back to its placeholder. Values shorter than 4 bytes are not kept (they
// would hide ordinary text). The held values are wiped when the set goes away.
class RedactionSet {
 public:
  static constexpr std::size_t kMinValueBytes = 4;

  RedactionSet() = default;
  RedactionSet(const RedactionSet&) = delete;
  RedactionSet& operator=(const RedactionSet&) = delete;
  ~RedactionSet();

  // A value already held keeps its first placeholder.
  void add(std::string_view value, std::string_view placeholder);
  bool empty() const { return items_.empty(); }

  // The text with every held value replaced by its placeholder, in one pass from the left; where values
  // start at the same place the longest wins.
  std::string redact(std::string_view text) const;

 private:
  struct Item {
    std::string value;
    std::string placeholder;
  };
  std::vector<Item> items_;
};

// The text with the placeholder of every entry visible to the project replaced by the entry's value.
// The original text is scanned once: at each "{{vault:" the longest placeholder of a visible entry that
// starts there is replaced (the first in list order among equals, so a project's entry wins over a
// global one of the same name); each value is decrypted at most once per call, and a value inserted
// is never expanded again. Never fails: a locked vault, a failed listing or a value that cannot be
// decrypted leaves the text, or that placeholder, as it was. Every value put in is added to
// `substituted` when one is given.
std::string expand_vault_placeholders(AppState& state, VaultState& vault, std::string_view project_path,
                                      std::string_view text, RedactionSet* substituted = nullptr);

// Adds the value of every entry visible to the project while the vault is unlocked; does nothing
// while it is locked or when the entries cannot be read.
void add_visible_vault_values(AppState& state, VaultState& vault, std::string_view project_path,
                              RedactionSet& redactions);

}  // namespace zorv::vault
