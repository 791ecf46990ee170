#pragma once
// Which provider, key, model and reasoning level a worker task uses, and the routing of simple tasks
// from a strong main model to a cheaper one.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/error.h"
#include "platform/deployment.h"
#include "store/state.h"

namespace zorv::worker {

inline constexpr std::string_view kDefaultModel = "deepseek-chat";
inline constexpr std::string_view kInHouseAliasModel = "deepseek-reasoner";
inline constexpr std::string_view kInHouseModel = "zorv-k2";
inline constexpr std::string_view kInHouseServerMarker = "zorv-serve";
inline constexpr std::string_view kNoApiKeyMessage = "No API key set — configure a provider in Settings";

// The provider settings of one worker task. Holds a secret: never log it or put it in an event.
struct WorkerConfig {
  std::string api_key;
  std::string base_url;  // without the request path
  std::string model;
  std::string reasoning = "off";
  bool in_house = false;  // the configured model is the in-house model

  bool operator==(const WorkerConfig&) const = default;
};

// The task's settings from the stored settings and the command's model override. Fails with a
// settings-store error or with kNoApiKeyMessage.
Result<WorkerConfig> resolve_worker_model_config(AppState& state, const Deployment& deployment,
                                                 const std::optional<std::string>& model_override);

struct ProviderSettings {
  std::string api_key;
  std::string base_url;
  std::string model;
};
// The in-house model name (or any base URL of the in-house server) becomes the default provider's
// reasoning model with the fallback key; anything else comes back unchanged.
ProviderSettings provider_defaults(AppState& state, const Deployment& deployment, ProviderSettings in);

// The settings of a task that talks to the provider outside the worker: `ai.api_key` (else
// resolve_api_key), `ai.base_url` (else the default provider base URL), the first of `model_keys` set
// (else kDefaultModel), blank values counting as absent, then provider_defaults. Fails only when a
// setting cannot be read.
Result<ProviderSettings> resolve_provider_settings(AppState& state, const Deployment& deployment,
                                                   std::initializer_list<std::string_view> model_keys);

bool is_strong_model(std::string_view model);

// Moves a simple task from a strong model to the configured cheap model. Never fails: unreadable
// settings count as absent. A key is reused for the cheap host only when that host is the key's own
// (same scheme, host and port); otherwise the task stays on its model.
WorkerConfig route_cheap_model(AppState& state, const Deployment& deployment, WorkerConfig config,
                               std::string_view prompt);

}  // namespace zorv::worker
