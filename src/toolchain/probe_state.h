#pragma once
// What an application keeps of its environment probes: whether a background refresh runs, and the
// bound on each probed tool's run.
#include <atomic>
#include <chrono>

namespace zorv::toolchain {

// A tool that never exits is killed (with its process group) after this long and counts as absent.
inline constexpr std::chrono::milliseconds kProbeTimeout{60'000};

struct EnvProbeState {
  std::atomic_bool refreshing{false};
  std::chrono::milliseconds probe_timeout = kProbeTimeout;  // tests shorten it
};

}  // namespace zorv::toolchain
