#pragma once
// Background refreshes of the environment snapshot, one at a time per application.
#include <filesystem>
#include <string>

#include "platform/runtime.h"
#include "store/state.h"
#include "toolchain/probe.h"
#include "toolchain/probe_state.h"

namespace zorv::toolchain {

// What a refresh uses: the snapshot's store, the one-at-a-time flag and the pool it runs on.
struct EnvRefresh {
  AppState& state;
  EnvProbeState& probe;
  platform::Runtime& runtime;
};

// Loads the snapshot and probes only when it is stale. Blocking.
void refresh_env_snapshot_if_stale(const EnvRefresh& env);
// Starts refresh_env_snapshot_if_stale on the blocking pool and returns at once. A request made
// while a refresh runs is dropped: the running one writes a fresh snapshot.
void spawn_env_snapshot_refresh(const EnvRefresh& env);
// Starts probe_and_store_env on the blocking pool (stale or not), under the same one-at-a-time rule.
void spawn_env_probe(const EnvRefresh& env);

// The KNOWN ENVIRONMENT block for the worker's system prompt: the stored snapshot's facts, or quick
// file-system lookups when there is none, then the Flutter SDK the project pins with fvm, if any.
// Starts a background probe when the snapshot is missing or stale. Starts no child process itself.
std::string environment_block(const EnvRefresh& env, const std::filesystem::path& project = {});

}  // namespace zorv::toolchain
