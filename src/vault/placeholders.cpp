/*
 * Builds "{{vault:NAME}}" placeholders, fills them in text with decrypted values, and collects
 * values in a RedactionSet that maps them back to placeholders. expand_vault_placeholders and
 * add_visible_vault_values both list the entries visible to a project and decrypt through
 * get_vault_value. Each zeroes the decrypted copies it held before returning. RedactionSet keeps
 * its own copies, zeroed in its destructor, and redact hands them to replace_longest_first.
 */
#include "vault/placeholders.h"

#include <sodium.h>

#include <algorithm>
#include <map>
#include <optional>

#include "base/text.h"
#include "vault/vault.h"

namespace zorv::vault {

std::string vault_placeholder(std::string_view name) {
  std::string out(kPlaceholderOpen);
  out += name;
  out += kPlaceholderClose;
  return out;
}

RedactionSet::~RedactionSet() {
  // Each value is wiped before the strings release their memory.
  for (auto& item : items_) sodium_memzero(item.value.data(), item.value.size());
}

void RedactionSet::add(std::string_view value, std::string_view placeholder) {
  // For example, "abc" (3 bytes) is dropped while "abcd" is kept.
  if (value.size() < kMinValueBytes) return;
  for (const auto& item : items_)
    if (item.value == value) return;
  items_.push_back(Item{std::string(value), std::string(placeholder)});
}

std::string RedactionSet::redact(std::string_view text) const {
  std::vector<Replacement> replacements;
  replacements.reserve(items_.size());
  // Each call rebuilds the pairs in insertion order and leaves the matching to
  // replace_longest_first.
  for (const auto& item : items_) replacements.push_back({item.value, item.placeholder});
  return replace_longest_first(text, replacements);
}

std::string expand_vault_placeholders(AppState& state, VaultState& vault, std::string_view project_path,
                                      std::string_view text, RedactionSet* substituted) {
  std::size_t at = text.find(kPlaceholderOpen);
  // Text with no opener, or a locked vault, returns at once without touching the database.
  if (at == std::string_view::npos || !vault.is_unlocked()) return std::string(text);
  auto entries = list_vault_entries(state, project_path);
  if (!entries || entries->empty()) return std::string(text);

  std::vector<std::string> placeholders;
  placeholders.reserve(entries->size());
  // placeholders[k] belongs to entry k, so one index serves both vectors.
  for (const auto& e : *entries) placeholders.push_back(vault_placeholder(e.name));
  // Values decrypted in this call by entry index; a failure is remembered too, so it is tried once.
  std::map<std::size_t, std::optional<std::string>> values;

  std::string out;
  std::size_t copied = 0;
  for (; at != std::string_view::npos; at = text.find(kPlaceholderOpen, at)) {
    const auto rest = text.substr(at);
    std::optional<std::size_t> best;
    for (std::size_t k = 0; k < placeholders.size(); ++k)
      if (rest.starts_with(placeholders[k]) && (!best || placeholders[k].size() > placeholders[*best].size())) best = k;
    if (!best) {
      // Unmatched openers are skipped and left in place, since they are copied with the text
      // around them later.
      at += kPlaceholderOpen.size();
      continue;
    }
    // Only the first sight of an entry inserts an empty slot and decrypts. A failure stays empty
    // and is not retried.
    auto [slot, fresh] = values.try_emplace(*best);
    if (fresh) {
      auto value = get_vault_value(state, vault, (*entries)[*best].id);
      if (value) slot->second = std::move(*value);
    }
    if (!slot->second) {
      at += kPlaceholderOpen.size();
      continue;
    }
    // The search resumes in the original text after the placeholder, so an inserted value is never
    // scanned.
    out.append(text.substr(copied, at - copied));
    out += *slot->second;
    if (substituted) substituted->add(*slot->second, placeholders[*best]);
    at += placeholders[*best].size();
    copied = at;
  }
  out.append(text.substr(copied));
  // The map's copies are zeroed, but the returned text still holds the values.
  for (auto& [k, value] : values)
    if (value) sodium_memzero(value->data(), value->size());
  return out;
}

void add_visible_vault_values(AppState& state, VaultState& vault, std::string_view project_path,
                              RedactionSet& redactions) {
  if (!vault.is_unlocked()) return;
  auto entries = list_vault_entries(state, project_path);
  if (!entries) return;
  for (const auto& e : *entries) {
    auto value = get_vault_value(state, vault, e.id);
    if (!value) continue;
    redactions.add(*value, vault_placeholder(e.name));
    // The value is wiped after the set has taken its own copy.
    sodium_memzero(value->data(), value->size());
  }
}

}  // namespace zorv::vault
