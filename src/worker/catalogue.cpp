/*
 * Works out which reasoning levels a model offers and asks a provider which models it serves. The
 * URL decides the style: the Anthropic domain anywhere means the Anthropic API, any other URL the
 * OpenAI-style one. `thinking_family` matches substrings of the lower-cased model name, and
 * `model_caps` turns the family into levels and a default. `list_models` picks its path and
 * headers by the same domain test and reads either of two reply shapes.
 */
#include "worker/catalogue.h"

#include <algorithm>

#include "base/text.h"
#include "platform/unicode.h"
#include "platform/http.h"
#include "base/utf8.h"

namespace zorv::worker {

namespace {

constexpr std::string_view kAnthropicDomain = "anthropic.com";

}  // namespace

bool is_openai_style(std::string_view base_url) { return !contains(base_url, kAnthropicDomain); }

ModelFamily thinking_family(std::string_view model, bool openai_style) {
  const std::string m = platform::to_lower(model);
  if (openai_style) {
    // For example "deepseek/r1" matches "/r1", and "o3-mini" starts with "o3"; a name matching
    // neither test has no reasoning levels.
    if (contains(m, "deepseek-reasoner") || contains(m, "deepseek-r1") || contains(m, "/r1"))
      return ModelFamily::DeepSeek;
    if (m.starts_with("o1") || m.starts_with("o3") || m.starts_with("o4") || contains(m, "gpt-5"))
      return ModelFamily::OpenAi;
    return ModelFamily::None;
  }
  // Any Anthropic name not holding one of these is taken as reasoning-capable: "claude-3-7-sonnet"
  // holds none of them, so it is Anthropic.
  for (std::string_view old : {"claude-3-5", "claude-3.5", "claude-3-opus", "claude-3-haiku", "claude-3-sonnet",
                               "claude-2", "instant"})
    if (contains(m, old)) return ModelFamily::None;
  return ModelFamily::Anthropic;
}

void to_json(Json& j, const ModelCaps& c) {
  j = Json::object();
  j["supports_thinking"] = c.supports_thinking;
  j["style"] = c.style;
  j["levels"] = c.levels;
  j["default_level"] = c.default_level;
}

ModelCaps model_caps(std::string_view model, std::string_view base_url) {
  switch (thinking_family(model, is_openai_style(base_url))) {
    case ModelFamily::Anthropic: return {true, "anthropic", {"off", "low", "medium", "high", "xhigh"}, "off"};
    case ModelFamily::OpenAi: return {true, "openai", {"low", "medium", "high"}, "medium"};
    // DeepSeek reasoning cannot be tuned: no levels, and "on" as its default.
    case ModelFamily::DeepSeek: return {true, "deepseek", {}, "on"};
    case ModelFamily::None: break;
  }
  return {false, "none", {}, "off"};
}

std::string trim_trailing_slashes(std::string_view base_url) {
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  return std::string(base_url);
}

Result<std::vector<std::string>> list_models(std::string_view base_url, std::string_view api_key,
                                             const platform::CancelFlag& cancel) {
  const std::string base = trim_trailing_slashes(base_url);
  const bool anthropic = contains(base, kAnthropicDomain);
  const std::string key(trim_white_space(api_key));
  platform::HttpRequest req;
  // Only the Anthropic path adds "/v1"; other base URLs must already carry their version.
  req.url = base + (anthropic ? "/v1/models" : "/models");
  if (anthropic) {
    // The Anthropic key header is sent even when the key is empty; the bearer header is sent only
    // when a key exists.
    req.headers.push_back({"x-api-key", key});
    req.headers.push_back({"anthropic-version", "2023-06-01"});
  } else if (!key.empty()) {
    req.headers.push_back({"authorization", "Bearer " + key});
  }
  platform::HttpClient client;
  auto stream = client.open(req, cancel);
  if (!stream) return fail("Could not reach " + req.url + ": " + stream.error().text);
  // Any status outside 200–299 fails, naming the status.
  if (stream->status() < 200 || stream->status() > 299)
    return fail("Provider returned " + platform::status_text(stream->status()) + " for /models");
  auto body = stream->read_rest();
  if (!body) return fail("bad /models response: " + body.error().text);

  Json doc;
  try {
    doc = Json::parse(*body);
  } catch (const Json::exception& e) {
    return fail(std::string("bad /models response: ") + e.what());
  }
  std::vector<std::string> ids;
  // OpenAI shape: {"data": [{"id": …}]}; entries without a string id are skipped silently.
  if (doc.is_object() && doc.contains("data") && doc["data"].is_array())
    for (const auto& m : doc["data"])
      if (m.is_object() && m.contains("id") && m["id"].is_string()) ids.push_back(m["id"].get<std::string>());
  // Read only when the first shape gave no id. Each entry's "name" wins over its "id".
  if (ids.empty() && doc.is_object() && doc.contains("models") && doc["models"].is_array()) {
    for (const auto& m : doc["models"]) {
      if (!m.is_object()) continue;
      if (m.contains("name") && m["name"].is_string()) ids.push_back(m["name"].get<std::string>());
      else if (m.contains("id") && m["id"].is_string()) ids.push_back(m["id"].get<std::string>());
    }
  }
  // `unique` removes only adjacent repeats, so sorting first leaves one copy of each; a reply with
  // neither shape yields an empty list, not an error.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace zorv::worker
