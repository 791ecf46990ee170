#pragma once
// An event sink that records every event, for tests to read and wait on. Streamed texts are rebuilt
// whole, as the page sees them.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/events.h"

namespace zorv::testing {

struct RecordedEvent {
  std::string name;
  Json payload;
};

class RecordingSink final : public platform::EventSink {
 public:
  void emit(std::string_view name, const Json& payload) override;
  std::vector<RecordedEvent> events() const;
  std::vector<RecordedEvent> named(std::string_view name) const;
  // Waits until pred holds over the recorded events; false on time-out.
  bool wait_for(const std::function<bool(const std::vector<RecordedEvent>&)>& pred,
                std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<RecordedEvent> events_;
};

}  // namespace zorv::testing
