#pragma once
// What a provider offers: the models it serves (list_models) and the reasoning levels of a model
// (model_caps). thinking_family is shared with the worker's request builder, so the levels offered in
// the settings are the levels the worker turns into request parameters.
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "platform/runtime.h"

namespace zorv::worker {

enum class ModelFamily { None, Anthropic, OpenAi, DeepSeek };

// False when the base URL is the Anthropic Messages API (its domain anywhere in the URL).
bool is_openai_style(std::string_view base_url);

ModelFamily thinking_family(std::string_view model, bool openai_style);

struct ModelCaps {
  bool supports_thinking = false;
  std::string style;
  std::vector<std::string> levels;
  std::string default_level;
};
void to_json(Json& j, const ModelCaps& c);

ModelCaps model_caps(std::string_view model, std::string_view base_url);

// The base URL without its trailing slashes.
std::string trim_trailing_slashes(std::string_view base_url);

// Asks the provider which models it serves: sorted, without duplicates.
Result<std::vector<std::string>> list_models(std::string_view base_url, std::string_view api_key,
                                             const platform::CancelFlag& cancel = nullptr);

}  // namespace zorv::worker
