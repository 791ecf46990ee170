#include "toolchain/commands.h"

#include "app/context.h"
#include "app/dispatch.h"
#include "toolchain/probe.h"
#include "toolchain/refresh.h"

namespace zorv::toolchain {

namespace {

// Always answers: a probe task that fails gives no checks, and that empty list is stored too.
Reply run_doctor(AppContext& ctx) {
  const ProbeOptions options{ctx.env_probe.probe_timeout};
  std::vector<DoctorCheck> checks;
  try {
    checks = ctx.runtime.spawn_blocking([options] { return probe_environment(options); }).get();
  } catch (...) {
    checks.clear();
  }
  store_checks_as_snapshot(ctx.state, checks);
  return Reply::resolve(Json(checks));
}

}  // namespace

void register_commands(CommandTable& table) {
  table.add("run_doctor", Mode::Async, {}, [](AppContext& ctx, const Args&) { return run_doctor(ctx); });
}

}  // namespace zorv::toolchain
