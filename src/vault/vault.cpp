#include "vault/vault.h"

#include "base/utf8.h"
#include "platform/clock.h"
#include "platform/ids.h"
#include "vault/crypto.h"

namespace zorv::vault {

namespace {

constexpr std::string_view kLocked = "Vault is locked — unlock it first";

// The vault names a poisoned database lock "db lock".
Result<DbGuard> lock_database(AppState& state) {
  auto guard = state.db.lock();
  if (!guard) return fail("db lock");
  if (auto in_place = file_in_place(state, **guard); !in_place) return fail(std::move(in_place.error()));
  return std::move(*guard);
}

bool is_global_path(const std::optional<std::string_view>& project_path) {
  return !project_path || project_path->empty();
}

// Global entries keep NULL as their project path.
std::optional<std::string_view> stored_path(std::optional<std::string_view> project_path) {
  if (is_global_path(project_path)) return std::nullopt;
  return project_path;
}

// Runs `body` inside BEGIN IMMEDIATE … COMMIT; any failure rolls everything back.
template <class Body>
Status in_transaction(Db& db, Body body) {
  if (auto begun = db.exec("BEGIN IMMEDIATE"); !begun) return begun;
  Status done = body();
  if (done) done = db.exec("COMMIT");
  if (!done) (void)db.exec("ROLLBACK");
  return done;
}

Status insert_meta(Db& db, std::string_view key, std::string_view value) {
  return db.run("INSERT INTO vault_meta (key, value) VALUES (?1, ?2)", key, value);
}

Result<std::vector<std::uint8_t>> read_meta_bytes(AppState& state, std::string_view key, std::string_view absent) {
  auto text = vault_meta_get(state, key);
  if (!text) return fail(text.error());
  if (!*text) return fail(std::string(absent));
  return hex_decode(**text);
}

}  // namespace

void to_json(Json& j, const VaultEntry& e) {
  j = Json{{"id", e.id},
           {"name", e.name},
           {"label", e.label},
           {"project_path", e.project_path ? Json(*e.project_path) : Json(nullptr)},
           {"created_at", e.created_at},
           {"updated_at", e.updated_at}};
}

void to_json(Json& j, const VaultStatus& s) { j = Json::array({s.initialized, s.unlocked}); }

Result<std::optional<std::string>> vault_meta_get(AppState& state, std::string_view key) {
  auto db = lock_database(state);
  if (!db) return fail(db.error());
  return (*db)->query_one<std::string>(UnreadableRow{"vault_meta value is not text"},
                                      "SELECT value FROM vault_meta WHERE key = ?1", key);
}

Result<VaultStatus> vault_status(AppState& state, VaultState& vault) {
  auto salt = vault_meta_get(state, "salt");
  if (!salt && salt.error().kind != AppError::Kind::Db) return fail(salt.error());
  return VaultStatus{salt && salt->has_value(), vault.is_unlocked()};
}

Status vault_setup(AppState& state, VaultState& vault, std::string_view passphrase) {
  auto salt_row = vault_meta_get(state, "salt");
  if (!salt_row) return fail(salt_row.error());
  if (*salt_row) return fail("Vault already initialized");
  if (char_count(trim_white_space(passphrase)) < 4) return fail("PIN/passphrase must be at least 4 characters");

  const auto salt = new_salt();
  auto key = derive_vault_key(passphrase, salt);
  if (!key) return fail(key.error());
  auto verifier = vault_encrypt(*key, kVerifierMarker);
  if (!verifier) return fail(verifier.error());

  {
    auto db = lock_database(state);
    if (!db) return fail(db.error());
    // Both rows or neither: a salt without its verifier would read as "Vault corrupt" for good. Plain
    // inserts, so a salt that appeared meanwhile is never overwritten; another copy of the program
    // that set the vault up since the check above is told apart from a failing database.
    auto written = in_transaction(**db, [&]() -> Status {
      auto other = (*db)->query_one<std::string>("SELECT value FROM vault_meta WHERE key = 'salt'");
      if (!other) return fail(other.error());
      if (*other) return fail("Vault already initialized");
      if (auto s = insert_meta(**db, "salt", hex_encode(salt)); !s) return s;
      return insert_meta(**db, "verifier", hex_encode(*verifier));
    });
    if (!written) return written;
  }
  std::lock_guard l(vault.mutex);
  vault.key = std::move(*key);
  return {};
}

Status vault_unlock(AppState& state, VaultState& vault, std::string_view passphrase) {
  auto salt = read_meta_bytes(state, "salt", "Vault not set up");
  if (!salt) return fail(salt.error());
  auto verifier = read_meta_bytes(state, "verifier", "Vault corrupt");
  if (!verifier) return fail(verifier.error());
  auto key = derive_vault_key(passphrase, *salt);
  if (!key) return fail(key.error());
  if (!opens_to_marker(*key, *verifier)) return fail("Incorrect PIN/passphrase");
  std::lock_guard l(vault.mutex);
  vault.key = std::move(*key);
  return {};
}

void vault_lock(VaultState& vault) {
  std::lock_guard l(vault.mutex);
  vault.key.reset();
}

Result<std::vector<VaultEntry>> list_vault_entries(AppState& state, std::optional<std::string_view> project_path) {
  auto db = lock_database(state);
  if (!db) return fail(db.error());
  // Rows holding "" were stored as global by older builds and count as global.
  auto entries = (*db)->query<VaultEntry>(
      "SELECT id, name, label, project_path, created_at, updated_at FROM vault "
      "WHERE project_path IS NULL OR project_path = '' OR project_path = ?1 "
      "ORDER BY name, (project_path IS NULL OR project_path = ''), created_at, id",
      stored_path(project_path));
  if (!entries) return entries;
  for (auto& e : *entries)
    if (e.project_path && e.project_path->empty()) e.project_path.reset();
  return entries;
}

Status vault_store_secret(AppState& state, VaultState& vault, std::string_view name, std::string_view value,
                          std::string_view label, std::optional<std::string_view> project_path) {
  std::lock_guard held(vault.mutex);
  if (!vault.key) return fail(std::string(kLocked));
  auto sealed = vault_encrypt(*vault.key, value);
  if (!sealed) return fail(sealed.error());
  const std::string sealed_hex = hex_encode(*sealed);
  const std::string now = platform::rfc3339_now();
  const std::string_view scope = is_global_path(project_path) ? std::string_view() : *project_path;

  auto db = lock_database(state);
  if (!db) return fail(db.error());
  // Lookup and write in one transaction: another copy of the program storing the same name meanwhile
  // would otherwise add a second entry of it.
  return in_transaction(**db, [&]() -> Status {
    // A failed lookup is reported rather than read as "no such entry", which would store a second one. An id
    // that is not text matches no entry, as it always did.
    auto existing = (*db)->query<std::string>(
        "SELECT id FROM vault WHERE name = ?1 AND COALESCE(project_path, '') = ?2 LIMIT 1", name, scope);
    if (!existing) return fail(existing.error());
    if (!existing->empty())
      return (*db)->run("UPDATE vault SET value = ?1, label = ?2, updated_at = ?3 WHERE id = ?4", sealed_hex, label,
                        now, existing->front());
    return (*db)->run(
        "INSERT INTO vault (id, name, label, value, project_path, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
        platform::new_uuid_v4(), name, label, sealed_hex, stored_path(project_path), now);
  });
}

Result<std::string> get_vault_value(AppState& state, VaultState& vault, std::string_view id) {
  std::lock_guard held(vault.mutex);
  if (!vault.key) return fail(std::string(kLocked));
  auto db = lock_database(state);
  if (!db) return fail(db.error());
  auto stored = (*db)->query_one<std::string>("SELECT value FROM vault WHERE id = ?1", id);
  if (!stored || !*stored) return fail("entry not found");
  auto sealed = hex_decode(**stored);
  if (!sealed) return fail(sealed.error());
  return vault_decrypt(*vault.key, *sealed);
}

Status vault_delete(AppState& state, std::string_view id) {
  auto db = lock_database(state);
  if (!db) return fail(db.error());
  return (*db)->run("DELETE FROM vault WHERE id = ?1", id);
}

}  // namespace zorv::vault
