/*
 * Picks the provider, key, model and reasoning level for a worker task from the stored AI
 * settings, and may move a simple prompt from a strong model to a configured cheap one.
 * resolve_worker_model_config builds the config first; route_cheap_model then takes that config
 * and the prompt and returns it either unchanged or switched to the cheap model and base URL.
 * Routing never fails: any unmet condition hands back the config it was given.
 */
#include "worker/model_config.h"

#include <array>

#include "base/text.h"
#include "base/utf8.h"
#include "platform/http.h"
#include "platform/unicode.h"

namespace zorv::worker {

namespace {


// Matched as substrings of the lower-cased model name, so "gpt-4o-mini" counts as strong through
// "gpt-4".
constexpr std::array<std::string_view, 9> kStrongModelMarkers = {
    "claude", "sonnet", "opus", "gpt-4", "gpt-5", "o1", "o3", "gemini-2.5-pro", "grok"};

// Checked before the simple test, so "rename the module to fix a memory leak" stays on the strong
// model even though it holds "rename".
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

// Runs of characters between white space.
std::size_t count_words(std::string_view s) {
  // A word starts at each non-space character after space or the text's start, so "a  b" counts 2.
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < s.size();) {
    const bool space = is_white_space(platform::next_char(s, i));
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

// A simple phrase decides alone; otherwise "fix the null check in parser" (6 words, no " and ", no
// period) is simple, while "do this. then that." fails on its two periods.
bool is_simple_task(std::string_view lower_prompt) {
  if (contains_any(lower_prompt, kSimpleTaskPhrases)) return true;
  return count_words(lower_prompt) <= kSimpleWordLimit && lower_prompt.find(" and ") == std::string_view::npos &&
         std::count(lower_prompt.begin(), lower_prompt.end(), '.') < 2;
}

// False when the first URL has no origin, even if the second has none either.
bool same_origin(std::string_view a, std::string_view b) {
  const auto oa = platform::url_origin(a);
  return oa && oa == platform::url_origin(b);
}

}  // namespace

Result<WorkerConfig> resolve_worker_model_config(AppState& state, const Deployment& deployment,
                                                 const std::optional<std::string>& model_override) {
  // Each settings read below ends resolution with its error; a missing value is not an error and
  // falls back instead.
  auto ai = model::read_ai_settings(state);
  if (!ai) return fail(ai.error());
  auto key = ai->read_non_blank("ai.api_key");
  if (!key) return fail(key.error());
  auto base = ai->read_non_blank("ai.base_url");
  if (!base) return fail(base.error());
  model::ProviderSettings p;
  p.base_url = *base ? **base : deployment.default_provider_base_url;
  p.api_key = *key ? **key : model::fallback_key_for(*ai, deployment, p.base_url);

  auto worker_model = ai->read_non_blank("ai.model.worker");
  if (!worker_model) return fail(worker_model.error());
  auto general_model = ai->read_non_blank("ai.model");
  if (!general_model) return fail(general_model.error());
  // Precedence: a non-blank override, then ai.model.worker, then ai.model, then
  // model::kDefaultModel.
  if (model_override && !is_blank(*model_override)) p.model = *model_override;
  else if (*worker_model) p.model = **worker_model;
  else if (*general_model) p.model = **general_model;
  else p.model = std::string(model::kDefaultModel);

  WorkerConfig c;
  // Taken before provider_defaults returns its adjusted settings, so it reflects the model chosen
  // above.
  c.in_house = p.model == model::kInHouseModel;
  p = model::provider_defaults(*ai, deployment, std::move(p));
  if (is_blank(p.api_key) && p.base_url.find("localhost") == std::string::npos &&
      p.base_url.find("127.0.0.1") == std::string::npos)
    return fail(std::string(kNoApiKeyMessage));

  auto reasoning = ai->read_non_blank("ai.reasoning");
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
  auto ai = model::read_ai_settings(state);
  if (!ai) return config;
  return route_cheap_model(*ai, deployment, std::move(config), prompt);
}

WorkerConfig route_cheap_model(const model::AiSettings& ai, const Deployment& deployment, WorkerConfig config,
                               std::string_view prompt) {
  // Only the exact stored text "false" turns routing off; an absent value leaves it on.
  if (ai.value("ai.route.auto") == std::optional<std::string>("false")) return config;
  const auto cheap_model = ai.non_blank("ai.cheap.model");
  if (!cheap_model) return config;
  const std::string cheap_base = ai.non_blank("ai.cheap.base_url").value_or(deployment.default_provider_base_url);

  // The key for the cheap host, and the base URL that key belongs to (none: the cheap provider's own).
  std::string key;
  std::optional<std::string> key_home;
  // A non-blank cheap key has no home and skips the origin check. A blank or absent key keeps the
  // task's current key, whose home is config.base_url. A non-blank main key's home is the stored
  // ai.base_url or the deployment default.
  if (auto own = ai.value("ai.cheap.api_key")) {
    key = *own;
    if (is_blank(key)) key_home = config.base_url;
  } else if (auto main_key = ai.value("ai.api_key")) {
    key = *main_key;
    key_home = is_blank(key) ? config.base_url
                             : ai.non_blank("ai.base_url").value_or(deployment.default_provider_base_url);
  } else {
    key_home = config.base_url;
  }

  // Routing needs a strong current model, a prompt that is not complex but simple, a cheap model
  // that is not strong, and a keyed origin matching the cheap base URL.
  if (!is_strong_model(config.model)) return config;
  const std::string lower = platform::to_lower(prompt);
  if (contains_any(lower, kComplexTaskPhrases)) return config;
  if (!is_simple_task(lower)) return config;
  if (is_strong_model(*cheap_model)) return config;
  if (key_home && !same_origin(*key_home, cheap_base)) return config;

  config.model = *cheap_model;
  config.base_url = cheap_base;
  // A blank key leaves the task's own key, already checked to share the cheap host's origin.
  if (!is_blank(key)) config.api_key = key;
  return config;
}

}  // namespace zorv::worker
