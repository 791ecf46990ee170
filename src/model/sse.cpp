/*
 * Line classifiers that SseReader::feed uses: each one trims the line, checks a fixed prefix and
 * returns the trimmed rest, or an empty view.
 */
#include "model/sse.h"

namespace zorv::model {

std::string_view SseReader::payload_of(std::string_view line) {
  line = trim_white_space(line);
  if (line.size() < 5 || !line.starts_with("data:")) return {};
  const std::string_view payload = trim_white_space(line.substr(5));
  // The end marker gives an empty view, and feed skips empty views.
  if (payload == "[DONE]") return {};
  return payload;
}

std::string_view SseReader::error_field_of(std::string_view line) {
  line = trim_white_space(line);
  if (!line.starts_with("error:")) return {};
  return trim_white_space(line.substr(6));
}

}  // namespace zorv::model
