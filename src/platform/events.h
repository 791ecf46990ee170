#pragma once
// The seam through which commands and tasks speak to the UI. The window delivers on its own thread;
// tests record; zorv-invoke prints.
#include <string_view>

#include "base/json.h"

namespace zorv::platform {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Delivers one event; failures to deliver are the sink's own business and never reach the caller.
  virtual void emit(std::string_view name, const Json& payload) = 0;
};

// Drops every event (for contexts that have no listener).
class NullEventSink final : public EventSink {
 public:
  void emit(std::string_view, const Json&) override {}
};

}  // namespace zorv::platform
