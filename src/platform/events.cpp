#include "platform/events.h"

namespace zorv::platform {

void EventSink::append(std::string_view name, const Json& payload, const TextPiece& p) {
  Json whole = payload;
  {
    std::lock_guard l(streams_mutex_);
    std::string& text = streams_[std::string(p.block)];
    // A stream that begins again (or a piece that overlaps) cuts the text where the piece starts.
    if (p.offset < text.size()) text.resize(p.offset);
    text.append(p.piece);
    whole[std::string(p.member)] = text;
  }
  emit(name, whole);
}

void EventSink::end_stream(std::string_view block) {
  std::lock_guard l(streams_mutex_);
  if (auto it = streams_.find(std::string(block)); it != streams_.end()) streams_.erase(it);
}

}  // namespace zorv::platform
