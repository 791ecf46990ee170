#pragma once
// The running test-agent runs: task id to cancel flag, and the project folders a run is testing.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "platform/cancel_map.h"
#include "platform/runtime.h"

namespace zorv::test_agent {

// Runs on one project folder take turns from their first execution to the end of their last repair
// round: otherwise one run deletes its generated files under the other's `flutter test`, and two
// auto-approved workers edit one project at once.
class ProjectTurns {
 public:
  // Waits until no other run holds the project, looking at the flag at least every `poll`; false
  // when it was set first.
  bool acquire(const std::string& project, const platform::CancelFlag& cancel, std::chrono::milliseconds poll) {
    std::unique_lock l(mutex_);
    for (;;) {
      if (platform::is_cancelled(cancel)) return false;
      if (busy_.insert(project).second) return true;
      released_.wait_for(l, poll);
    }
  }
  void release(const std::string& project) {
    {
      std::lock_guard l(mutex_);
      busy_.erase(project);
    }
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::set<std::string, std::less<>> busy_;
};

// The folder of the data folder where runs record the tests they put in projects.
inline constexpr std::string_view kTestRecordFolder = "generated-tests";

struct TestAgentRuntime : platform::CancelFlagMap {
  ProjectTurns turns;
  // Where executions record the tests they put in projects; empty: nowhere.
  std::filesystem::path record_folder;
};

}  // namespace zorv::test_agent
