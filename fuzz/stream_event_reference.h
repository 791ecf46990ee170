#pragma once
// What reading one streamed event must give: the JSON library parses the payload (a payload it
// refuses is no event), then the error message and the delta are taken from the document.
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "model/stream_event.h"

namespace zorv::fuzz {

inline std::optional<model::StreamEvent> stream_event_by_document(bool openai_style, std::string_view payload) {
  const Json j = Json::parse(payload.begin(), payload.end(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  model::StreamEvent e;
  e.error = model::stream_error_message(j);
  if (!e.error) e.delta = model::extract_stream_delta(openai_style, j);
  return e;
}

inline std::string describe(const std::optional<model::StreamEvent>& e) {
  if (!e) return "not JSON";
  auto part = [](const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : std::string("-"); };
  return "text=" + part(e->delta.text) + " reasoning=" + part(e->delta.reasoning) + " error=" + part(e->error);
}

// The one-pass reader gives what the library's reading gives, in both wire kinds.
inline void check_reads_as_library(std::string_view payload) {
  for (const bool openai_style : {true, false}) {
    const std::string fast = describe(model::read_stream_event(openai_style, payload));
    const std::string full = describe(stream_event_by_document(openai_style, payload));
    check(fast == full, "the one-pass reader equals the JSON library",
          "payload: " + shown(payload) + "\none pass: " + shown(fast) + "\nlibrary: " + shown(full));
  }
}

}  // namespace zorv::fuzz
