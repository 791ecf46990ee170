#pragma once
// Which provider, key, model and reasoning level a worker task uses, and the routing of simple tasks
// from a strong main model to a cheaper one.
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "model/settings.h"
#include "platform/deployment.h"
#include "store/state.h"

namespace zorv::worker {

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

// The task's settings from one read of the stored settings and the command's model override. Fails
// with a settings-store error or with kNoApiKeyMessage.
Result<WorkerConfig> resolve_worker_model_config(AppState& state, const Deployment& deployment,
                                                 const std::optional<std::string>& model_override);

bool is_strong_model(std::string_view model);

// Moves a simple task from a strong model to the configured cheap model, by one read of the stored
// settings. Never fails: unreadable settings count as absent. A key is reused for the cheap host only when that host is the key's own
// (same scheme, host and port); otherwise the task stays on its model.
WorkerConfig route_cheap_model(AppState& state, const Deployment& deployment, WorkerConfig config,
                               std::string_view prompt);
WorkerConfig route_cheap_model(const model::AiSettings& ai, const Deployment& deployment, WorkerConfig config,
                               std::string_view prompt);

}  // namespace zorv::worker
