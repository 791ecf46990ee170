#include "app/context.h"
#include "store/settings.h"
#include "platform/paths.h"

namespace zorv {

std::expected<std::unique_ptr<AppContext>, std::string> setup_app(const SetupOptions& options) {
  std::optional<std::filesystem::path> dir = options.data_dir;
  if (!dir) dir = platform::app_data_dir(options.deployment.app_identifier);
  if (!dir) return std::unexpected("app data dir unavailable");
  auto db = open_database(*dir / "zorv.db");
  if (!db) return std::unexpected("failed to open database: " + app_error_debug(db.error()));
  auto ctx = std::make_unique<AppContext>(options.deployment, *dir, std::move(*db), *options.events);
  seed_default_settings(ctx->state, ctx->deployment);
  return ctx;
}

}  // namespace zorv
