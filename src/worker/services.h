#pragma once
// What a worker task uses of the application: references to values the application owns for its
// whole life. Only the command that starts a task builds it from the application (worker_services in
// worker/commands.h); tests build it from their own parts.
#include "platform/deployment.h"
#include "platform/events.h"
#include "platform/runtime.h"
#include "projectmap/build_state.h"
#include "store/state.h"
#include "toolchain/probe_state.h"
#include "toolchain/refresh.h"
#include "vault/state.h"
#include "worker/runtime_state.h"

namespace zorv::worker {

struct WorkerServices {
  AppState& state;
  const Deployment& deployment;
  platform::EventSink& events;
  WorkerRuntime& workers;
  vault::VaultState& vault;
  projectmap::MapBuildState& map_builds;
  toolchain::EnvProbeState& env_probe;
  platform::Runtime& runtime;  // background map builds and environment refreshes

  toolchain::EnvRefresh env_refresh() const { return {state, env_probe, runtime}; }
};

}  // namespace zorv::worker
