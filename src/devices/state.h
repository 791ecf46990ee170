#pragma once
// Per-context state of the device commands: the time-outs of their tool runs and the running SDK
// set-up tasks, which are stopped when the application ends.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "platform/runtime.h"

namespace zorv::devices {

// How long one run of a tool may take before its group is killed.
struct ToolTimeouts {
  std::chrono::seconds avd_name{10};  // adb -s … emu avd name
  std::chrono::seconds tool{30};      // other adb runs, emulator -list-avds, screencap
  std::chrono::seconds sdk{300};      // sdkmanager --list, avdmanager delete
  // A run still going when this is set is ended (its group killed and reaped) and fails Cancelled,
  // so a caller that polls for devices can be stopped within a moment.
  platform::CancelFlag cancel = nullptr;
};

// The SDK set-up tools still running (installs, AVD creations). Each reader watches `stop`; once it
// is set the tool's group is killed and reaped and the reader ends.
struct SetupTasks {
  platform::CancelFlag stop = platform::new_cancel_flag();

  // Stops every set-up tool and waits (a little longer than the kill grace at most) until their
  // readers have ended, so none of them outlives the program or its event sink.
  void stop_all() {
    stop->store(true, std::memory_order_release);
    std::unique_lock l(mutex);
    ended.wait_for(l, std::chrono::seconds(10), [&] { return readers == 0; });
  }
  void reader_started() {
    std::lock_guard l(mutex);
    ++readers;
  }
  void reader_ended() {
    {
      std::lock_guard l(mutex);
      --readers;
    }
    ended.notify_all();
  }

 private:
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t readers = 0;
};

struct DeviceRuntime {
  ToolTimeouts timeouts;
  SetupTasks setups;
};

}  // namespace zorv::devices
