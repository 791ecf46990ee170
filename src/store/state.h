#pragma once
// The managed database: the one connection behind a lock whose poisoning is reported, not fatal.
#include "store/db.h"
#include "platform/lock.h"

namespace zorv {

struct AppState {
  explicit AppState(Db db) : db(std::move(db)) {}
  platform::Poisonable<Db> db;
};

using DbGuard = platform::Poisonable<Db>::Guard;

// Takes the database lock; a poisoned lock is the Message "db lock poisoned".
Result<DbGuard> lock_db(AppState& state);

}  // namespace zorv
