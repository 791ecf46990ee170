/*
 * Provides deployment values for tests, a way to poison the database lock, and a fixture. The
 * fixture opens a database in its own temporary folder, seeds the default settings and bundles its
 * members as worker services.
 */
#include "support/task_fixture.h"

#include <stdexcept>

#include "store/settings.h"

namespace zorv::testing {

Deployment test_deployment() {
  Deployment d;
  d.app_identifier = "test.zorv.desktop";
  d.inhouse_api_key = "zorv-0123456789abcdef0123456789abcdef";
  d.inhouse_base_url = "https://inhouse.invalid/v1";
  d.default_provider_key = "sk-fedcba9876543210fedcba9876543210";
  d.default_provider_base_url = "https://default-provider.invalid";
  return d;
}

void poison_db_lock(AppState& state) {
  try {
    // Throwing while the guard is held makes the guard leave scope through unwinding. When no
    // guard is returned, nothing is thrown.
    auto guard = lock_db(state);
    if (!guard) return;
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

namespace {

Db open_test_database(const std::filesystem::path& dir) {
  auto db = open_database(dir / "zorv.db");
  if (!db) throw std::runtime_error("failed to open database: " + app_error_debug(db.error()));
  return std::move(*db);
}

}  // namespace

// dir_ and deployment_ are declared before state_, so the folder exists and the values are set
// when the database opens.
TaskFixture::TaskFixture(Deployment d) : deployment_(std::move(d)), state_(open_test_database(dir_.path())) {
  seed_default_settings(state_, deployment_);
}

TaskFixture::~TaskFixture() { workers_.cancel_all(); }

worker::WorkerServices TaskFixture::services() {
  return {state_, deployment_, sink_, workers_, vault_, map_builds_, env_probe_, runtime_};
}

}  // namespace zorv::testing
