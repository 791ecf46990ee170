#pragma once
// The settings store: text values under dotted lower-case keys.
#include <optional>
#include <string>
#include <string_view>

#include "platform/deployment.h"
#include "base/error.h"
#include "store/state.h"

namespace zorv {

// The stored value exactly as stored; none for no row. A database error also reads as none: the only
// failure a caller sees is the poisoned lock.
Result<std::optional<std::string>> get_setting(AppState& state, std::string_view key);
// Like get_setting, but a database error is reported.
Result<std::optional<std::string>> read_setting(AppState& state, std::string_view key);
// Insert or replace.
Status put_setting(AppState& state, std::string_view key, std::string_view value);
// The value when set and not blank (untrimmed); none when absent, blank or unreadable.
std::optional<std::string> non_blank_setting(AppState& state, std::string_view key);
// The same, but a failure of get_setting is reported.
Result<std::optional<std::string>> get_non_blank_setting(AppState& state, std::string_view key);

// The fallback key of the default provider: `ai.default_deepseek_key` when not blank, else the
// deployment's default provider key.
std::string resolve_api_key(AppState& state, const Deployment& deployment);

// The key to send to `base_url` when no key is configured: the fallback key of resolve_api_key, but only
// when `base_url` is the default provider's own origin (scheme, host and port); anywhere else the blank
// key, so the deployment's key never travels to a host the user typed.
std::string fallback_key_for(AppState& state, const Deployment& deployment, std::string_view base_url);

// Writes the seven default provider settings when `ai.provider` was read and is absent or blank.
void seed_default_settings(AppState& state, const Deployment& deployment);

// Every setting as one object, keys in byte order.
Result<Json> all_settings(AppState& state);

}  // namespace zorv
