#pragma once
// The provider settings a model call is made with, read from one snapshot of the `ai.*` settings:
//
//   auto ai = read_ai_settings(state);                    // one lock, one statement
//   auto p = resolve_provider_settings(*ai, deployment, {"ai.model.blueprint", "ai.model"});
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/deployment.h"
#include "store/state.h"

namespace zorv::model {

inline constexpr std::string_view kDefaultModel = "deepseek-chat";
inline constexpr std::string_view kInHouseAliasModel = "deepseek-reasoner";
inline constexpr std::string_view kInHouseModel = "zorv-k2";
inline constexpr std::string_view kInHouseServerMarker = "zorv-serve";

// Every `ai.*` setting as it was at one moment. A database error while reading counts for every key,
// as if each had been read alone.
class AiSettings {
 public:
  AiSettings() = default;

  // The stored value exactly as stored (even blank); none when absent or unreadable (get_setting).
  std::optional<std::string> value(std::string_view key) const;
  // The value when set and not blank; none when absent, blank or unreadable (non_blank_setting).
  std::optional<std::string> non_blank(std::string_view key) const;
  // The same, but an unreadable value is its database error (read_setting).
  Result<std::optional<std::string>> read_non_blank(std::string_view key) const;

 private:
  friend Result<AiSettings> read_ai_settings(AppState& state);
  std::map<std::string, std::optional<std::string>, std::less<>> values_;  // none: not text
  std::optional<AppError> failure_;  // the database error of the read, if it failed
};

// One read of the `ai.*` settings under one lock. Fails only when the lock is poisoned; a database
// error is kept in the snapshot (see AiSettings).
Result<AiSettings> read_ai_settings(AppState& state);

// The fallback key of the default provider: `ai.default_deepseek_key` when not blank, else the
// deployment's default provider key.
std::string resolve_api_key(const AiSettings& ai, const Deployment& deployment);
// The key to send to `base_url` when none is configured: resolve_api_key, but only when `base_url` is
// the default provider's own origin (scheme, host and port); anywhere else the blank key, so the
// deployment's key never travels to a host the user typed.
std::string fallback_key_for(const AiSettings& ai, const Deployment& deployment, std::string_view base_url);

// The settings of one model call. Holds a secret: never log it or put it in an event.
struct ProviderSettings {
  std::string api_key;
  std::string base_url;  // without the request path
  std::string model;

  bool operator==(const ProviderSettings&) const = default;
};

// `ai.api_key` (else resolve_api_key), `ai.base_url` (else the default provider base URL), the first
// of `model_keys` set (else kDefaultModel), blank values counting as absent and unreadable ones as
// absent, used as stored.
ProviderSettings configured_provider(const AiSettings& ai, const Deployment& deployment,
                                     std::initializer_list<std::string_view> model_keys);

// The in-house model name (or any base URL of the in-house server) becomes the default provider's
// reasoning model with the fallback key; anything else comes back unchanged.
ProviderSettings provider_defaults(const AiSettings& ai, const Deployment& deployment, ProviderSettings in);

// configured_provider, then provider_defaults.
ProviderSettings resolve_provider_settings(const AiSettings& ai, const Deployment& deployment,
                                           std::initializer_list<std::string_view> model_keys);

// read_ai_settings, then resolve_provider_settings: fails only when the lock is poisoned.
Result<ProviderSettings> read_provider_settings(AppState& state, const Deployment& deployment,
                                                std::initializer_list<std::string_view> model_keys);

}  // namespace zorv::model
