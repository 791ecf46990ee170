#pragma once
// Background refreshes of the environment snapshot, one at a time per application.
#include <string>

#include "toolchain/probe.h"

namespace zorv {
struct AppContext;
}

namespace zorv::toolchain {

// Loads the snapshot and probes only when it is stale. Blocking.
void refresh_env_snapshot_if_stale(AppContext& ctx);
// Starts refresh_env_snapshot_if_stale on the blocking pool and returns at once. A request made
// while a refresh runs is dropped: the running one writes a fresh snapshot.
void spawn_env_snapshot_refresh(AppContext& ctx);
// Starts probe_and_store_env on the blocking pool (stale or not), under the same one-at-a-time rule.
void spawn_env_probe(AppContext& ctx);

// The KNOWN ENVIRONMENT block for the worker's system prompt: the stored snapshot's facts, or quick
// file-system lookups when there is none. Starts a background probe when the snapshot is missing or
// stale. Starts no child process itself.
std::string environment_block(AppContext& ctx);

}  // namespace zorv::toolchain
