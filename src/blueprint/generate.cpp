#include "blueprint/generate.h"

#include <optional>
#include <utility>

#include "base/utf8.h"
#include "blueprint/file.h"
#include "brain/brain.h"
#include "model/client.h"
#include "model/inline_thinking.h"
#include "platform/guarded.h"
#include "platform/http.h"
#include "platform/ids.h"

namespace zorv::blueprint {

namespace {

// The generation's failures read as the worker's, but a provider that goes quiet before answering
// is a stream error too.
constexpr model::Wording kWording{.not_sent_in_time = "stream error: {}"};

model::Request generation_request(const model::ProviderSettings& s, std::string_view facts, std::string_view mode,
                                  std::chrono::milliseconds idle_timeout) {
  Json messages = Json::array();
  messages.push_back(Json{{"role", "system"}, {"content", generation_system_prompt()}});
  messages.push_back(Json{{"role", "user"}, {"content", generation_user_message(facts, mode)}});
  const Json body{{"model", s.model}, {"stream", true}, {"messages", std::move(messages)}};
  model::Request r{model::chat_request(s.base_url, s.api_key, body.dump(-1, ' ', false, Json::error_handler_t::replace)),
                   model::Dialect::OpenAi, kWording};
  r.http.idle_timeout = idle_timeout;
  return r;
}

// The delta events of one generation: each goes to the sink as the piece the text grew by, so an
// update costs what the piece costs; a listener that wants the whole text so far gets it from the sink.
class DeltaStream {
 public:
  explicit DeltaStream(platform::EventSink& sink) : sink_(sink), block_("blueprint/" + platform::new_uuid_v4()) {}
  ~DeltaStream() {
    try {
      sink_.end_stream(block_);
    } catch (...) {
      // The stream is over either way.
    }
  }
  DeltaStream(const DeltaStream&) = delete;
  DeltaStream& operator=(const DeltaStream&) = delete;

  void append(std::string_view piece) {
    try {
      sink_.append(kBlueprintEventName, Json{{"type", "delta"}}, {block_, "content", piece, size_});
    } catch (...) {
      // A lost event never stops the generation.
    }
    size_ += piece.size();
  }

 private:
  platform::EventSink& sink_;
  std::string block_;
  std::size_t size_ = 0;
};

// The facts of the request; an error text when the repository cannot be scanned.
Result<std::string> gather_facts(platform::EventSink& sink, const GenerateRequest& request) {
  if (request.mode != kImportMode) {
    emit_blueprint_event(sink, {BlueprintEvent::Type::Stage, std::string(kStageReadingInputs)});
    return input_facts(request.summary, request.answers);
  }
  emit_blueprint_event(sink, {BlueprintEvent::Type::Stage, std::string(kStageAnalyzing)});
  auto brain = brain::scan_project_brain(request.project_path);
  if (!brain) return std::unexpected(brain.error());
  return repository_facts(*brain);
}

// The streamed blueprint text, untrimmed. A provider that fails mid-answer says so inside a
// successful stream: the text so far is only part of a blueprint, and the generation fails. What a
// local model thinks aloud before it (a leading <think> block) is neither shown nor kept.
Result<std::string> stream_blueprint(platform::EventSink& sink, const model::Request& request,
                                     const platform::CancelFlag& stop) {
  platform::HttpClient client;
  DeltaStream deltas(sink);
  std::string text;
  model::InlineThinking thinking([](std::string_view) {},
                                 [&](std::string_view piece) {
                                   text += piece;
                                   deltas.append(piece);
                                 });
  auto streamed = model::stream(client, request, stop, [&](const model::StreamDelta& d) {
    if (d.text) thinking.add(*d.text);
  });
  if (!streamed) return streamed;
  thinking.finish();
  return text;
}

Result<std::string> run_generation(platform::EventSink& sink, const GenerateRequest& request,
                                   const model::ProviderSettings& settings, const platform::CancelFlag& stop,
                                   const GenerationOptions& options) {
  auto facts = gather_facts(sink, request);
  if (!facts) return std::unexpected(facts.error());
  emit_blueprint_event(sink, {BlueprintEvent::Type::Stage, std::string(kStageGenerating)});
  auto streamed = stream_blueprint(sink, generation_request(settings, *facts, request.mode, options.idle_timeout), stop);
  if (!streamed) return fail(std::move(streamed.error()));
  std::string blueprint(trim_white_space(*streamed));
  if (blueprint.empty()) return fail(std::string(kEmptyBlueprintMessage));
  // A failure to store it does not take the text from the developer: "done" still carries it.
  (void)replace_blueprint_keeping_backup(request.project_path, blueprint);
  return blueprint;
}

}  // namespace

Result<model::ProviderSettings> resolve_blueprint_settings(AppState& state, const Deployment& deployment) {
  return model::read_provider_settings(state, deployment, {"ai.model.blueprint", "ai.model"});
}

Json to_json(const BlueprintEvent& e) {
  switch (e.type) {
    case BlueprintEvent::Type::Stage: return Json{{"type", "stage"}, {"label", e.text}};
    case BlueprintEvent::Type::Delta: return Json{{"type", "delta"}, {"content", e.text}};
    case BlueprintEvent::Type::Done: return Json{{"type", "done"}, {"content", e.text}};
    case BlueprintEvent::Type::Error: return Json{{"type", "error"}, {"message", e.text}};
  }
  return Json::object();
}

void emit_blueprint_event(platform::EventSink& sink, const BlueprintEvent& e) {
  try {
    sink.emit(kBlueprintEventName, to_json(e));
  } catch (...) {
    // A lost event never stops the generation.
  }
}

void generate_blueprint(platform::EventSink& sink, const GenerateRequest& request,
                        const model::ProviderSettings& settings, const platform::CancelFlag& stop,
                        const GenerationOptions& options) {
  auto outcome = platform::run_guarded([&] { return run_generation(sink, request, settings, stop, options); },
                                      "Internal error while generating the blueprint");
  if (outcome) {
    emit_blueprint_event(sink, {BlueprintEvent::Type::Done, std::move(*outcome)});
  } else {
    emit_blueprint_event(sink, {BlueprintEvent::Type::Error, app_error_display(outcome.error())});
  }
}

void start_blueprint_generation(const BlueprintServices& services, GenerateRequest request,
                                model::ProviderSettings settings, GenerationOptions options) {
  services.runtime.spawn([&sink = services.events, stop = services.stop, request = std::move(request),
                          settings = std::move(settings),
                          options] { generate_blueprint(sink, request, settings, stop, options); });
}

}  // namespace zorv::blueprint
