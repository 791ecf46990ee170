#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/lock.h"
#include "platform/process.h"
#include "platform/runtime.h"

namespace zorv::webpreview {

// What the two output readers of one `flutter run` share with its starter and its stopper.
struct RunWatch {
  // Set once the run's process group is gone: a reader then ends as soon as its pipe falls idle, even
  // when a process that left the group still holds the pipe open.
  platform::CancelFlag stop_reading = platform::new_cancel_flag();
  // Some output line named the web-renderer option (a tool that no longer knows it says so).
  std::atomic_bool mentioned_web_renderer{false};
};

// A running `flutter run`: its process (with the write end of its stdin; the read ends of its output
// belong to the readers) and what its readers share.
struct FlutterRun {
  std::uint64_t id = 0;  // tells the run of one start from a later start's under the same path
  platform::Child process;
  std::shared_ptr<RunWatch> watch;
};

struct FlutterRuns {
  // Project path, byte for byte as the UI sent it -> its run, at most one per project. A run whose
  // process ended on its own stays listed until it is stopped.
  std::map<std::string, FlutterRun, std::less<>> by_path;
  bool closed = false;  // the app is exiting: nothing new is listed
  std::uint64_t next_id = 1;
};

struct WebPreviewRuntime {
  platform::Poisonable<FlutterRuns> runs;
  // How long a stopped run's group has after SIGTERM before SIGKILL.
  std::chrono::milliseconds kill_grace = platform::kKillGrace;

  std::size_t size() {
    auto g = runs.lock_even_if_poisoned();
    return g->by_path.size();
  }
};

}  // namespace zorv::webpreview
