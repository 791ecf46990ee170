/*
 * Reads every `ai.*` setting with one statement into a snapshot map, then derives the key, base
 * URL and model for a model call from it. read_ai_settings fills AiSettings, and value, non_blank
 * and read_non_blank answer from that map. A read failure kept in the snapshot makes every lookup
 * either absent or failing. configured_provider takes configured values with fallbacks, then
 * provider_defaults swaps the in-house model or server for the default provider's reasoning model.
 */
#include "model/settings.h"

#include "base/utf8.h"
#include "platform/http.h"

namespace zorv::model {

std::optional<std::string> AiSettings::value(std::string_view key) const {
  // After a failed read, every key answers none, even one read before the failure.
  if (failure_) return std::nullopt;
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> AiSettings::non_blank(std::string_view key) const {
  auto v = value(key);
  if (!v || is_blank(*v)) return std::nullopt;
  return v;
}

Result<std::optional<std::string>> AiSettings::read_non_blank(std::string_view key) const {
  if (failure_) return fail(*failure_);
  const auto it = values_.find(key);
  if (it == values_.end()) return std::optional<std::string>{};
  // A value that did not read as text is stored as none: here it is a database error, while value
  // and non_blank treat it as absent.
  if (!it->second) return fail(AppError::db("setting value is not text"));
  if (is_blank(*it->second)) return std::optional<std::string>{};
  return it->second;
}

Result<AiSettings> read_ai_settings(AppState& state) {
  auto db = lock_db(state);
  if (!db) return fail(db.error());
  AiSettings ai;
  // 'ai/' is the first key after every 'ai.…' one: the range reads the keys' index only where they are.
  auto st = (*db)->prepare("SELECT key, value FROM settings WHERE key >= 'ai.' AND key < 'ai/'");
  if (!st) {
    ai.failure_ = st.error();
    return ai;
  }
  for (;;) {
    auto row = st->step();
    if (!row) {
      // Rows read before the failing step are dropped, so the snapshot never holds part of the
      // table.
      ai.values_.clear();
      ai.failure_ = row.error();
      return ai;
    }
    if (!*row) break;
    if (auto key = st->column_text(0)) ai.values_.insert_or_assign(std::move(*key), st->column_text(1));
  }
  return ai;
}

std::string resolve_api_key(const AiSettings& ai, const Deployment& deployment) {
  if (auto v = ai.non_blank("ai.default_deepseek_key")) return *v;
  return deployment.default_provider_key;
}

std::string fallback_key_for(const AiSettings& ai, const Deployment& deployment, std::string_view base_url) {
  const auto home = platform::url_origin(deployment.default_provider_base_url);
  // A default base URL without an origin gives the blank key for any `base_url`.
  if (!home || home != platform::url_origin(base_url)) return "";
  return resolve_api_key(ai, deployment);
}

ProviderSettings configured_provider(const AiSettings& ai, const Deployment& deployment,
                                     std::initializer_list<std::string_view> model_keys) {
  ProviderSettings p;
  p.api_key = ai.non_blank("ai.api_key").value_or(resolve_api_key(ai, deployment));
  p.base_url = ai.non_blank("ai.base_url").value_or(deployment.default_provider_base_url);
  p.model = std::string(kDefaultModel);
  // Keys are tried in the caller's order: with {"ai.model.blueprint", "ai.model"} and only
  // `ai.model` set, that value wins; with neither set, kDefaultModel stays.
  for (std::string_view key : model_keys) {
    if (auto model = ai.non_blank(key)) {
      p.model = std::move(*model);
      break;
    }
  }
  return p;
}

ProviderSettings provider_defaults(const AiSettings& ai, const Deployment& deployment, ProviderSettings in) {
  // The configured key and base URL are replaced too, not just the model; the marker may appear
  // anywhere in the URL.
  if (in.model == kInHouseModel || in.base_url.find(kInHouseServerMarker) != std::string::npos)
    return {resolve_api_key(ai, deployment), deployment.default_provider_base_url, std::string(kInHouseAliasModel)};
  return in;
}

ProviderSettings resolve_provider_settings(const AiSettings& ai, const Deployment& deployment,
                                           std::initializer_list<std::string_view> model_keys) {
  return provider_defaults(ai, deployment, configured_provider(ai, deployment, model_keys));
}

Result<ProviderSettings> read_provider_settings(AppState& state, const Deployment& deployment,
                                                std::initializer_list<std::string_view> model_keys) {
  auto ai = read_ai_settings(state);
  if (!ai) return fail(ai.error());
  return resolve_provider_settings(*ai, deployment, model_keys);
}

}  // namespace zorv::model
