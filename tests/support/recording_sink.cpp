/*
 * Keeps every emitted event in order under one mutex. emit wakes waiters through a condition
 * variable, and readers get copies taken under the lock.
 */
#include "support/recording_sink.h"

namespace zorv::testing {

void RecordingSink::emit(std::string_view name, const Json& payload) {
  {
    std::lock_guard l(mutex_);
    events_.push_back({std::string(name), payload});
  }
  // Notifying after the lock is released lets a woken waiter take the lock at once.
  cv_.notify_all();
}

std::vector<RecordedEvent> RecordingSink::events() const {
  std::lock_guard l(mutex_);
  return events_;
}

std::vector<RecordedEvent> RecordingSink::named(std::string_view name) const {
  std::lock_guard l(mutex_);
  std::vector<RecordedEvent> out;
  for (const auto& e : events_)
    if (e.name == name) out.push_back(e);
  return out;
}

bool RecordingSink::wait_for(const std::function<bool(const std::vector<RecordedEvent>&)>& pred,
                             std::chrono::milliseconds timeout) const {
  std::unique_lock l(mutex_);
  // The predicate runs under the lock, once before waiting and again on each wake-up, so it must
  // not call back into this sink.
  return cv_.wait_for(l, timeout, [&] { return pred(events_); });
}

void RecordingSink::clear() {
  std::lock_guard l(mutex_);
  events_.clear();
}

}  // namespace zorv::testing
