#pragma once
// Blueprint generation: the model settings it uses, its `blueprint-event` stream, and the background
// task that streams a blueprint from the model into the project's `.zorv/blueprint.md`.
#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "blueprint/facts.h"
#include "model/settings.h"
#include "platform/deployment.h"
#include "platform/events.h"
#include "platform/runtime.h"
#include "store/state.h"

namespace zorv::blueprint {

inline constexpr std::string_view kBlueprintEventName = "blueprint-event";
inline constexpr std::string_view kStageReadingInputs = "Reading your inputs";
inline constexpr std::string_view kStageAnalyzing = "Analyzing repository";
inline constexpr std::string_view kStageGenerating = "Generating blueprint";
inline constexpr std::string_view kEmptyBlueprintMessage = "Model returned an empty blueprint";

// `ai.api_key` (else resolve_api_key), `ai.base_url` (else the default provider base URL),
// `ai.model.blueprint` (else `ai.model`, else "deepseek-chat"), blank values counting as absent, then
// provider_defaults. Fails only when a setting cannot be read.
Result<model::ProviderSettings> resolve_blueprint_settings(AppState& state, const Deployment& deployment);

// One `blueprint-event` payload: {"type", then "label" (stage), "content" (delta, done) or "message"
// (error)}.
struct BlueprintEvent {
  enum class Type { Stage, Delta, Done, Error };
  Type type;
  std::string text;
};
Json to_json(const BlueprintEvent& e);
// Emits one event; a failure to deliver it is dropped.
void emit_blueprint_event(platform::EventSink& sink, const BlueprintEvent& e);

struct GenerationOptions {
  // A provider that sends nothing for this long ends the generation ("stream error: …").
  std::chrono::milliseconds idle_timeout = std::chrono::seconds(300);
};

// The task body. Emits one or two stage events, the growing text as delta events (streamed pieces:
// EventSink::append), then exactly one
// done (the trimmed text, already stored, the text it replaced kept as blueprint.md.bak) or error.
// `stop` (the app closing) ends it at the next wait with the error "Cancelled".
void generate_blueprint(platform::EventSink& sink, const GenerateRequest& request,
                        const model::ProviderSettings& settings, const platform::CancelFlag& stop,
                        const GenerationOptions& options = {});

// What a generation uses of the application, which owns each for its whole life; `stop` is the
// application's closing.
struct BlueprintServices {
  platform::Runtime& runtime;
  platform::EventSink& events;
  platform::CancelFlag stop;
};

// Spawns generate_blueprint on the runtime and returns at once.
void start_blueprint_generation(const BlueprintServices& services, GenerateRequest request,
                                model::ProviderSettings settings, GenerationOptions options = {});

}  // namespace zorv::blueprint
