#include "app/context.h"
#include "store/settings.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "test_agent/executor.h"

namespace zorv {

Result<std::unique_ptr<AppContext>> setup_app(const SetupOptions& options) {
  std::optional<std::filesystem::path> dir = options.data_dir;
  if (!dir) dir = platform::app_data_dir(options.deployment.app_identifier);
  if (!dir) return fail("app data dir unavailable");
  // What an earlier run that crashed or was killed left running (a Flutter run, an agent's command)
  // would run on with nobody to see or stop it.
  platform::end_orphaned_processes();
  // The generated tests such a run had in the project would be taken for the developer's own.
  test_agent::remove_abandoned_tests(*dir / test_agent::kTestRecordFolder);
  auto db = open_database(*dir / "zorv.db");
  if (!db) return fail("failed to open database: " + app_error_debug(db.error()));
  auto ctx = std::make_unique<AppContext>(options.deployment, *dir, std::move(*db), *options.events);
  seed_default_settings(ctx->state, ctx->deployment);
  return ctx;
}

}  // namespace zorv
