#pragma once
// The seam through which commands and tasks speak to the UI. The window delivers on its own thread;
// tests record; zorv-invoke prints.
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/json.h"

namespace zorv::platform {

// A piece appended to a text that streams over many events (a model's reply, its reasoning).
struct TextPiece {
  std::string_view block;   // names the stream; unique for the sink's life
  std::string_view member;  // the payload member that holds the text
  std::string_view piece;   // the bytes appended, whole characters
  std::size_t offset = 0;   // where they start in the whole text; 0 begins the stream
};

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Delivers one event; failures to deliver are the sink's own business and never reach the caller.
  virtual void emit(std::string_view name, const Json& payload) = 0;

  // Delivers one piece of a streamed text, at a cost that follows the piece, not the text. `payload`
  // is the event as its listeners know it, `piece.member` aside. By default the sink rebuilds the
  // whole text and emits the event with that member holding all of it so far, so a listener that
  // wants whole texts needs nothing more.
  virtual void append(std::string_view name, const Json& payload, const TextPiece& piece);
  // The stream is over: what was kept to rebuild its text is dropped.
  virtual void end_stream(std::string_view block);

 private:
  std::mutex streams_mutex_;
  std::unordered_map<std::string, std::string> streams_;  // block → the whole text so far
};

// Drops every event (for contexts that have no listener).
class NullEventSink final : public EventSink {
 public:
  void emit(std::string_view, const Json&) override {}
  void append(std::string_view, const Json&, const TextPiece&) override {}
  void end_stream(std::string_view) override {}
};

}  // namespace zorv::platform
