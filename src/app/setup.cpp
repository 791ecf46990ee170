#include "app/context.h"
#include "store/settings.h"
#include "platform/paths.h"

namespace zorv {

Result<std::unique_ptr<AppContext>> setup_app(const SetupOptions& options) {
  std::optional<std::filesystem::path> dir = options.data_dir;
  if (!dir) dir = platform::app_data_dir(options.deployment.app_identifier);
  if (!dir) return fail("app data dir unavailable");
  auto db = open_database(*dir / "zorv.db");
  if (!db) return fail("failed to open database: " + app_error_debug(db.error()));
  auto ctx = std::make_unique<AppContext>(options.deployment, *dir, std::move(*db), *options.events);
  seed_default_settings(ctx->state, ctx->deployment);
  return ctx;
}

}  // namespace zorv
