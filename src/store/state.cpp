#include "store/state.h"

namespace zorv {

Result<DbGuard> lock_db(AppState& state) {
  auto g = state.db.lock();
  if (!g) return fail("db lock poisoned");
  return std::move(*g);
}

}  // namespace zorv
