#pragma once
// One exchange with a model provider over the program's HTTP client: a whole reply (complete) or a
// streamed one (stream). Each caller builds its own request body and words its own failures:
//
//   model::Request r{model::chat_request(settings.base_url, settings.api_key, body_text)};
//   r.wording.cancelled = "Cancelled by user";
//   auto reply = model::complete(client, r, cancel);   // the parsed body of a 2xx reply
//
// A cancel fails with the kind Cancelled, a time-out with TimedOut, anything else with a Message.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/json.h"
#include "model/settings.h"
#include "model/sse.h"
#include "model/stream_event.h"
#include "platform/http.h"
#include "platform/runtime.h"

namespace zorv::model {

// The base URL without its trailing "/"s, followed by the chat-completions request path.
std::string chat_url(std::string_view base_url);

// A POST of `body` (JSON text) to chat_url(base_url), the key sent as a bearer credential (an
// empty one too).
platform::HttpRequest chat_request(std::string_view base_url, std::string_view api_key, std::string body);

// A reply outside 2xx: "Provider error (<status>): " and the error's own "message" when the body is a
// JSON object with an "error" object holding a text "message"; else `unexplained`, or the whole body
// (decoded as UTF-8, invalid bytes replaced) when that is none.
AppError provider_failure(int status, std::string_view body, std::optional<std::string_view> unexplained = std::nullopt);

// How one caller words what can go wrong; "{}" is filled with the detail: the transport's
// description, the parser's, or the status as "401 Unauthorized".
struct Wording {
  std::string_view cancelled = "Cancelled";                // a cancel, wherever it came ("{}": "Cancelled")
  std::string_view not_sent = "LLM request failed: {}";    // the request or the reply's head failed
  std::string_view not_sent_in_time = "LLM request failed: {}";  // the same by a time-out
  std::string_view broken_off = "stream error: {}";        // the body broke off; a stream's error event
  // complete: a body that is not JSON, read before the status is looked at.
  std::string_view undecodable = "error decoding response body: {}";
  // complete: a reply outside 2xx worded by its status alone, its body never read; none: the body is
  // read and parsed, then provider_failure.
  std::optional<std::string_view> refused = std::nullopt;
  // provider_failure's text for a body without an error message; none: the body itself.
  std::optional<std::string_view> unexplained = std::nullopt;
};

enum class Dialect { OpenAi, Anthropic };

struct Request {
  platform::HttpRequest http;
  Dialect dialect = Dialect::OpenAi;  // how a stream's events read
  Wording wording = {};
};

// One request whose reply is read whole: the parsed body of a 2xx reply.
Result<Json> complete(platform::HttpClient& client, const Request& request, const platform::CancelFlag& cancel);

// Reads a streamed body into its events: SSE lines, then each payload as one event of the dialect.
class EventReader {
 public:
  explicit EventReader(Dialect dialect) : openai_style_(dialect == Dialect::OpenAi) {}

  // Feeds body bytes; on_delta(const StreamDelta&) runs for each event that is no error, in order.
  // Returns the message of the first error event (or "error:" line); nothing after it is read.
  template <class OnDelta>
  std::optional<std::string> feed(std::string_view bytes, OnDelta&& on_delta) {
    std::optional<std::string> error;
    sse_.feed(
        bytes,
        [&](std::string_view payload) {
          if (error) return;
          auto event = read_stream_event(openai_style_, payload);
          if (!event) return;
          if (event->error) {
            error = std::move(event->error);
            return;
          }
          on_delta(std::as_const(event->delta));
        },
        [&](std::string_view value) {
          if (!error) error = error_field_message(value);
        });
    return error;
  }

  // The message of an "error:" line's value: its "message" when it is a JSON object that has one as a
  // text, else the value itself.
  static std::string error_field_message(std::string_view value);

 private:
  bool openai_style_;
  SseReader sse_;
};

// One request whose reply streams: on_piece gets each event's delta as it arrives (a present part may
// be empty); the result is the reply text, every text piece in order. A reply outside 2xx is
// provider_failure; an error event inside the stream ends it (`broken_off` with its message). A 2xx
// body that is one JSON object instead of events is read whole: with an "error" it is provider_failure,
// a chat completion's message is one delta. The cancel flag is also looked at before each chunk.
Result<std::string> stream(platform::HttpClient& client, const Request& request, const platform::CancelFlag& cancel,
                           const std::function<void(const StreamDelta&)>& on_piece);

}  // namespace zorv::model
