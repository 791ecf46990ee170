#pragma once
// Per-context state of the device commands: the time-outs of their tool runs and the running SDK
// set-up tasks, which are stopped when the application ends.
#include <chrono>

#include "platform/runtime.h"

namespace zorv::devices {

// How long one run of a tool may take before its group is killed.
struct ToolTimeouts {
  std::chrono::seconds avd_name{10};  // adb -s … emu avd name
  std::chrono::seconds tool{30};      // other adb runs, emulator -list-avds, screencap
  std::chrono::seconds sdk{300};      // sdkmanager --list, avdmanager delete
};

// The SDK set-up tools still running (installs, AVD creations) watch this flag; once it is set they
// are killed and reaped and their readers end.
struct SetupTasks {
  platform::CancelFlag stop = platform::new_cancel_flag();
  void stop_all() { stop->store(true, std::memory_order_release); }
};

struct DeviceRuntime {
  ToolTimeouts timeouts;
  SetupTasks setups;
};

}  // namespace zorv::devices
