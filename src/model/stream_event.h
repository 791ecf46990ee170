#pragma once
// What one server-sent event of a model's streamed reply carries: a piece of the reply text and of
// its reasoning, or the error a provider reports inside a successful stream. Events come in two
// dialects: OpenAI-compatible chat-completion chunks and Anthropic Messages events.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace zorv::model {

// What one streamed event carries; a present part may be empty. The OpenAI-compatible reasoning is
// "reasoning_content", else "reasoning".
struct StreamDelta {
  std::optional<std::string> text;
  std::optional<std::string> reasoning;
};
StreamDelta extract_stream_delta(bool openai_style, const Json& event);
// The message of an error event inside a successful stream (Anthropic "type":"error", an OpenAI
// chunk with a top-level "error"), if the event is one.
std::optional<std::string> stream_error_message(const Json& event);

// One streamed event read in a single pass, without building a document: the same delta and error
// message as extract_stream_delta and stream_error_message on the parsed event. None when the
// payload is not JSON.
struct StreamEvent {
  StreamDelta delta;
  std::optional<std::string> error;
};
std::optional<StreamEvent> read_stream_event(bool openai_style, std::string_view payload);

}  // namespace zorv::model
