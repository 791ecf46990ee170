#include "worker/model_config.h"

#include <array>

#include "store/settings.h"
#include "platform/unicode.h"
#include "platform/http.h"
#include "base/text.h"
#include "base/utf8.h"

namespace zorv::worker {

namespace {


constexpr std::array<std::string_view, 9> kStrongModelMarkers = {
    "claude", "sonnet", "opus", "gpt-4", "gpt-5", "o1", "o3", "gemini-2.5-pro", "grok"};

constexpr std::array<std::string_view, 23> kComplexTaskPhrases = {
    "architect",       "architecture",   "refactor the whole", "rewrite the entire", "redesign",
    "migrate",         "migration",      "state management",   "design a",           "from scratch",
    "end to end",      "end-to-end",     "整个",               "performance optimi", "concurrency",
    "race condition",  "memory leak",    "security review",    "complex",            "scalable",
    "multi-module",    "ci/cd pipeline", "design system"};

constexpr std::array<std::string_view, 33> kSimpleTaskPhrases = {
    "run the app",     "run this app",   "run app",           "launch",         "build the app",
    "rename",          "typo",           "change the text",   "change text",    "update the text",
    "change color",    "change colour",  "update color",      "padding",        "margin",
    "font size",       "spacing",        "add a button",      "fix the import", "format",
    "add a comment",   "update the readme", "bump version",   "add logging",    "remove unused",
    "lint",            "add a constant", "change the title",  "update the label", "set the",
    "toggle",          "hide",           "show the"};

constexpr std::size_t kSimpleWordLimit = 18;

// The stored value when not blank; a failed read is the caller's error.
Result<std::optional<std::string>> non_blank(AppState& state, std::string_view key) {
  auto v = read_setting(state, key);
  if (!v) return fail(v.error());
  if (!*v || is_blank(**v)) return std::optional<std::string>{};
  return *v;
}

// Present (even blank) or absent; unreadable counts as absent.
std::optional<std::string> present(AppState& state, std::string_view key) {
  auto v = get_setting(state, key);
  if (!v) return std::nullopt;
  return *v;
}

// Runs of characters between white space.
std::size_t count_words(std::string_view s) {
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < s.size();) {
    const bool space = is_white_space(platform::next_char(s, i));
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

bool is_simple_task(std::string_view lower_prompt) {
  if (contains_any(lower_prompt, kSimpleTaskPhrases)) return true;
  return count_words(lower_prompt) <= kSimpleWordLimit && lower_prompt.find(" and ") == std::string_view::npos &&
         std::count(lower_prompt.begin(), lower_prompt.end(), '.') < 2;
}

bool same_origin(std::string_view a, std::string_view b) {
  const auto oa = platform::url_origin(a);
  return oa && oa == platform::url_origin(b);
}

}  // namespace

ProviderSettings provider_defaults(AppState& state, const Deployment& deployment, ProviderSettings in) {
  if (in.model == kInHouseModel || in.base_url.find(kInHouseServerMarker) != std::string::npos)
    return {resolve_api_key(state, deployment), deployment.default_provider_base_url, std::string(kInHouseAliasModel)};
  return in;
}

Result<WorkerConfig> resolve_worker_model_config(AppState& state, const Deployment& deployment,
                                                 const std::optional<std::string>& model_override) {
  auto key = non_blank(state, "ai.api_key");
  if (!key) return fail(key.error());
  auto base = non_blank(state, "ai.base_url");
  if (!base) return fail(base.error());
  ProviderSettings p;
  p.base_url = *base ? **base : deployment.default_provider_base_url;
  p.api_key = *key ? **key : fallback_key_for(state, deployment, p.base_url);

  auto worker_model = non_blank(state, "ai.model.worker");
  if (!worker_model) return fail(worker_model.error());
  auto general_model = non_blank(state, "ai.model");
  if (!general_model) return fail(general_model.error());
  if (model_override && !is_blank(*model_override)) p.model = *model_override;
  else if (*worker_model) p.model = **worker_model;
  else if (*general_model) p.model = **general_model;
  else p.model = std::string(kDefaultModel);

  WorkerConfig c;
  c.in_house = p.model == kInHouseModel;
  p = provider_defaults(state, deployment, std::move(p));
  if (is_blank(p.api_key) && p.base_url.find("localhost") == std::string::npos &&
      p.base_url.find("127.0.0.1") == std::string::npos)
    return fail(std::string(kNoApiKeyMessage));

  auto reasoning = non_blank(state, "ai.reasoning");
  if (!reasoning) return fail(reasoning.error());
  c.api_key = std::move(p.api_key);
  c.base_url = std::move(p.base_url);
  c.model = std::move(p.model);
  c.reasoning = *reasoning ? **reasoning : "off";
  return c;
}

bool is_strong_model(std::string_view model) { return contains_any(platform::to_lower(model), kStrongModelMarkers); }

WorkerConfig route_cheap_model(AppState& state, const Deployment& deployment, WorkerConfig config,
                               std::string_view prompt) {
  if (present(state, "ai.route.auto") == std::optional<std::string>("false")) return config;
  const auto cheap_model = non_blank_setting(state, "ai.cheap.model");
  if (!cheap_model) return config;
  const std::string cheap_base =
      non_blank_setting(state, "ai.cheap.base_url").value_or(deployment.default_provider_base_url);

  // The key for the cheap host, and the base URL that key belongs to (none: the cheap provider's own).
  std::string key;
  std::optional<std::string> key_home;
  if (auto own = present(state, "ai.cheap.api_key")) {
    key = *own;
    if (is_blank(key)) key_home = config.base_url;
  } else if (auto main_key = present(state, "ai.api_key")) {
    key = *main_key;
    key_home = is_blank(key) ? config.base_url
                             : non_blank_setting(state, "ai.base_url").value_or(deployment.default_provider_base_url);
  } else {
    key_home = config.base_url;
  }

  if (!is_strong_model(config.model)) return config;
  const std::string lower = platform::to_lower(prompt);
  if (contains_any(lower, kComplexTaskPhrases)) return config;
  if (!is_simple_task(lower)) return config;
  if (is_strong_model(*cheap_model)) return config;
  if (key_home && !same_origin(*key_home, cheap_base)) return config;

  config.model = *cheap_model;
  config.base_url = cheap_base;
  if (!is_blank(key)) config.api_key = key;
  return config;
}

}  // namespace zorv::worker
