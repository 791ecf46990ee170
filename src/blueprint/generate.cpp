#include "blueprint/generate.h"

#include <optional>
#include <utility>

#include "base/utf8.h"
#include "blueprint/file.h"
#include "brain/brain.h"
#include "platform/http.h"
#include "platform/ids.h"
#include "store/settings.h"
#include "worker/provider.h"
#include "worker/sse.h"

namespace zorv::blueprint {

namespace {

using platform::HttpError;

std::string chat_completions_url(std::string_view base_url) {
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  return std::string(base_url) + "/chat/completions";
}

platform::HttpRequest generation_request(const worker::ProviderSettings& s, std::string_view facts,
                                         std::string_view mode, std::chrono::milliseconds idle_timeout) {
  platform::HttpRequest r;
  r.method = "POST";
  r.url = chat_completions_url(s.base_url);
  r.headers.push_back({"Authorization", "Bearer " + s.api_key});
  Json messages = Json::array();
  messages.push_back(Json{{"role", "system"}, {"content", generation_system_prompt()}});
  messages.push_back(Json{{"role", "user"}, {"content", generation_user_message(facts, mode)}});
  platform::set_json_body(r, Json{{"model", s.model}, {"stream", true}, {"messages", std::move(messages)}});
  r.idle_timeout = idle_timeout;
  return r;
}

// The error's own "message" when the body is JSON with one, else the whole body.
std::string provider_error_detail(std::string_view body) {
  std::string text = decode_utf8_lossy(body);
  const Json doc = Json::parse(text, nullptr, false);
  if (doc.is_object())
    if (const auto error = doc.find("error"); error != doc.end() && error->is_object())
      if (const auto message = error->find("message"); message != error->end() && message->is_string())
        return message->get<std::string>();
  return text;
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

std::string stream_failure(const HttpError& e) {
  if (e.kind == HttpError::Kind::Cancelled) return "Cancelled";
  return "stream error: " + e.text;
}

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

// The streamed blueprint text, untrimmed, or the failure's message.
std::expected<std::string, std::string> stream_blueprint(platform::EventSink& sink, const platform::HttpRequest& req,
                                                         const platform::CancelFlag& stop) {
  platform::HttpClient client;
  auto stream = client.open(req, stop);
  if (!stream) {
    const HttpError& e = stream.error();
    if (e.kind == HttpError::Kind::Transport) return std::unexpected("LLM request failed: " + e.text);
    return std::unexpected(stream_failure(e));
  }
  if (const int status = stream->status(); status < 200 || status > 299) {
    auto body = stream->read_rest();
    if (!body && body.error().kind == HttpError::Kind::Cancelled) return std::unexpected("Cancelled");
    return std::unexpected("Provider error (" + platform::status_text(status) +
                           "): " + (body ? provider_error_detail(*body) : std::string()));
  }

  std::string text;
  std::optional<std::string> stream_error;
  worker::SseReader sse;
  DeltaStream deltas(sink);
  for (;;) {
    auto chunk = stream->next_chunk();
    if (!chunk) return std::unexpected(stream_failure(chunk.error()));
    if (!*chunk) break;
    sse.feed(**chunk, [&](std::string_view payload) {
      if (stream_error) return;
      auto event = worker::read_stream_event(true, payload);
      if (!event) return;
      if (event->error) {
        // A provider that fails mid-answer says so inside a successful stream: the text so far is
        // only part of a blueprint.
        stream_error = std::move(event->error);
        return;
      }
      if (!event->delta.text) return;
      text += *event->delta.text;
      deltas.append(*event->delta.text);
    });
    if (stream_error) return std::unexpected("stream error: " + *stream_error);
  }
  return text;
}

Result<std::string> run_generation(platform::EventSink& sink, const GenerateRequest& request,
                                   const worker::ProviderSettings& settings, const platform::CancelFlag& stop,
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

Result<worker::ProviderSettings> resolve_blueprint_settings(AppState& state, const Deployment& deployment) {
  return worker::resolve_provider_settings(state, deployment, {"ai.model.blueprint", "ai.model"});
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
                        const worker::ProviderSettings& settings, const platform::CancelFlag& stop,
                        const GenerationOptions& options) {
  Result<std::string> outcome;
  try {
    outcome = run_generation(sink, request, settings, stop, options);
  } catch (...) {
    // The stream must still end with its one closing event.
    outcome = fail("Internal error while generating the blueprint");
  }
  if (outcome) {
    emit_blueprint_event(sink, {BlueprintEvent::Type::Done, std::move(*outcome)});
  } else {
    emit_blueprint_event(sink, {BlueprintEvent::Type::Error, app_error_display(outcome.error())});
  }
}

void start_blueprint_generation(platform::Runtime& runtime, platform::EventSink& sink, GenerateRequest request,
                                worker::ProviderSettings settings, platform::CancelFlag stop,
                                GenerationOptions options) {
  runtime.spawn([&sink, request = std::move(request), settings = std::move(settings), stop = std::move(stop),
                 options] { generate_blueprint(sink, request, settings, stop, options); });
}

}  // namespace zorv::blueprint
