#pragma once
// A lock-guarded map from task id to a running task's cancel flag.
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/runtime.h"

namespace zorv::platform {

struct CancelFlagMap {
  std::mutex mutex;
  std::map<std::string, CancelFlag, std::less<>> flags;

  void insert(const std::string& id, CancelFlag f) {
    std::lock_guard l(mutex);
    flags[id] = std::move(f);
  }
  void erase(std::string_view id) {
    std::lock_guard l(mutex);
    if (auto it = flags.find(id); it != flags.end()) flags.erase(it);
  }
  // Sets the flag of a known task; false for an unknown id.
  bool cancel(std::string_view id) {
    std::lock_guard l(mutex);
    auto it = flags.find(id);
    if (it == flags.end()) return false;
    it->second->store(true);
    return true;
  }
  // At shutdown: every running task sees its flag, so the runtime can join it.
  void cancel_all() {
    std::lock_guard l(mutex);
    for (auto& [id, flag] : flags) flag->exchange(true);
  }
  std::size_t size() {
    std::lock_guard l(mutex);
    return flags.size();
  }
};


}  // namespace zorv::platform
