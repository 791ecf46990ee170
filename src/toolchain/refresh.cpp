#include "toolchain/refresh.h"

#include <functional>

#include "base/utf8.h"
#include "platform/clock.h"
#include "toolchain/lookups.h"

namespace zorv::toolchain {

namespace {

// Runs job on the blocking pool unless a refresh is already running; the flag is cleared when the
// job ends, whatever happens inside it.
void spawn_exclusive(const EnvRefresh& env, std::function<void(const EnvRefresh&)> job) {
  bool expected = false;
  if (!env.probe.refreshing.compare_exchange_strong(expected, true)) return;
  struct Release {
    std::atomic_bool& flag;
    ~Release() { flag.store(false); }
  };
  (void)env.runtime.spawn_blocking([env, job = std::move(job)] {
    Release release{env.probe.refreshing};
    job(env);
  });
}

ProbeOptions probe_options(const EnvRefresh& env) { return ProbeOptions{env.probe.probe_timeout}; }

}  // namespace

void refresh_env_snapshot_if_stale(const EnvRefresh& env) {
  if (!is_stale(load_env_snapshot(env.state), platform::unix_now_secs())) return;
  probe_and_store_env(env.state, probe_options(env));
}

void spawn_env_snapshot_refresh(const EnvRefresh& env) { spawn_exclusive(env, &refresh_env_snapshot_if_stale); }

void spawn_env_probe(const EnvRefresh& env) {
  spawn_exclusive(env, [](const EnvRefresh& e) { probe_and_store_env(e.state, probe_options(e)); });
}

std::string environment_block(const EnvRefresh& env, const std::filesystem::path& project) {
  const auto snapshot = load_env_snapshot(env.state);
  std::vector<ToolFact> facts = snapshot ? snapshot->tools : quick_tool_facts();
  // The machine's probe knows nothing of the project: an SDK it pins is what Run and the tests use
  // when no Flutter is installed, and what a build of the project should use in any case.
  if (const auto pinned = find_fvm_flutter(project))
    facts.push_back({"Flutter SDK pinned by this project (fvm)", true, std::nullopt, decode_utf8_lossy(pinned->string())});
  const std::string block = format_environment_block(facts);
  if (is_stale(snapshot, platform::unix_now_secs())) spawn_env_probe(env);
  return block;
}

}  // namespace zorv::toolchain
