#include "store/settings.h"

#include <map>

#include "base/utf8.h"
#include "platform/http.h"

namespace zorv {

namespace {
constexpr const char* kSelectSetting = "SELECT value FROM settings WHERE key = ?1";
constexpr const char* kUpsertSetting =
    "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
}  // namespace

Result<std::optional<std::string>> read_setting(AppState& state, std::string_view key) {
  auto db = lock_db(state);
  if (!db) return fail(db.error());
  return (*db)->query_one<std::string>(UnreadableRow{"setting value is not text"},
                                      kSelectSetting, key);
}

Result<std::optional<std::string>> get_setting(AppState& state, std::string_view key) {
  auto r = read_setting(state, key);
  if (!r && r.error().kind == AppError::Kind::Db) return std::optional<std::string>{};
  return r;
}

Status put_setting(AppState& state, std::string_view key, std::string_view value) {
  auto db = lock_db(state);
  if (!db) return fail(db.error());
  return (*db)->run(kUpsertSetting, key, value);
}

std::optional<std::string> non_blank_setting(AppState& state, std::string_view key) {
  auto r = get_setting(state, key);
  if (!r || !*r || is_blank(**r)) return std::nullopt;
  return *r;
}

Result<std::optional<std::string>> get_non_blank_setting(AppState& state, std::string_view key) {
  auto v = get_setting(state, key);
  if (!v) return std::unexpected(v.error());
  if (!*v || is_blank(**v)) return std::optional<std::string>{};
  return std::move(*v);
}

std::string resolve_api_key(AppState& state, const Deployment& deployment) {
  if (auto v = non_blank_setting(state, "ai.default_deepseek_key")) return *v;
  return deployment.default_provider_key;
}

std::string fallback_key_for(AppState& state, const Deployment& deployment, std::string_view base_url) {
  const auto home = platform::url_origin(deployment.default_provider_base_url);
  if (!home || home != platform::url_origin(base_url)) return "";
  return resolve_api_key(state, deployment);
}

void seed_default_settings(AppState& state, const Deployment& deployment) {
  // A failed read must not overwrite a provider the user chose: seed only on a clean "not set".
  const auto not_set = [](const Result<std::optional<std::string>>& v) { return v && (!*v || is_blank(**v)); };
  // A plain read first: a start on a data folder already seeded takes no write lock.
  if (!not_set(read_setting(state, "ai.provider"))) return;
  const std::pair<const char*, std::string> seed[] = {
      {"ai.provider", "zorv"},
      {"ai.api_key", deployment.inhouse_api_key},
      {"ai.base_url", deployment.inhouse_base_url},
      {"ai.model", "zorv-k2"},
      {"ai.key.zorv", deployment.inhouse_api_key},
      {"ai.base.zorv", deployment.inhouse_base_url},
      {"ai.defmodel.zorv", "zorv-k2"},
  };
  auto db = lock_db(state);
  if (!db) return;
  // Read again and written under the write lock: another copy of the program on the same data folder
  // may have stored the user's provider and key since the read above, and the defaults would go over them.
  if (!(*db)->exec("BEGIN IMMEDIATE")) return;
  const auto current = (*db)->query_one<std::string>(UnreadableRow{"setting value is not text"},
                                                     kSelectSetting, "ai.provider");
  bool ok = not_set(current);
  for (const auto& [k, v] : seed) {
    if (!ok) break;
    ok = static_cast<bool>((*db)->run(kUpsertSetting, k, v));
  }
  (void)(*db)->exec(ok ? "COMMIT" : "ROLLBACK");
}

Result<Json> all_settings(AppState& state) {
  auto db = lock_db(state);
  if (!db) return fail(db.error());
  struct SettingRow {
    std::string key, value;
    auto columns() { return std::tie(key, value); }
  };
  auto rows = (*db)->query<SettingRow>("SELECT key, value FROM settings");
  if (!rows) return fail(rows.error());
  std::map<std::string, std::string> sorted;
  for (auto& r : *rows) sorted[std::move(r.key)] = std::move(r.value);
  Json out = Json::object();
  for (auto& [k, v] : sorted) out[k] = v;
  return out;
}

}  // namespace zorv
