#include "toolchain/refresh.h"

#include <functional>

#include "app/context.h"
#include "platform/clock.h"

namespace zorv::toolchain {

namespace {

// Runs job on the blocking pool unless a refresh is already running; the flag is cleared when the
// job ends, whatever happens inside it.
void spawn_exclusive(AppContext& ctx, std::function<void(AppContext&)> job) {
  bool expected = false;
  if (!ctx.env_probe.refreshing.compare_exchange_strong(expected, true)) return;
  struct Release {
    std::atomic_bool& flag;
    ~Release() { flag.store(false); }
  };
  (void)ctx.runtime.spawn_blocking([&ctx, job = std::move(job)] {
    Release release{ctx.env_probe.refreshing};
    job(ctx);
  });
}

ProbeOptions probe_options(const AppContext& ctx) { return ProbeOptions{ctx.env_probe.probe_timeout}; }

}  // namespace

void refresh_env_snapshot_if_stale(AppContext& ctx) {
  if (!is_stale(load_env_snapshot(ctx.state), platform::unix_now_secs())) return;
  probe_and_store_env(ctx.state, probe_options(ctx));
}

void spawn_env_snapshot_refresh(AppContext& ctx) { spawn_exclusive(ctx, &refresh_env_snapshot_if_stale); }

void spawn_env_probe(AppContext& ctx) {
  spawn_exclusive(ctx, [](AppContext& c) { probe_and_store_env(c.state, probe_options(c)); });
}

std::string environment_block(AppContext& ctx) {
  const auto snapshot = load_env_snapshot(ctx.state);
  const std::string block = format_environment_block(snapshot ? snapshot->tools : quick_tool_facts());
  if (is_stale(snapshot, platform::unix_now_secs())) spawn_env_probe(ctx);
  return block;
}

}  // namespace zorv::toolchain
