#pragma once
// The managed database: the one connection that writes, behind a lock whose poisoning is reported, not
// fatal, and a read-only second connection for long reads.
#include <filesystem>
#include <optional>
#include <variant>

#include "store/db.h"
#include "platform/lock.h"

namespace zorv {

struct AppState {
  explicit AppState(Db db);
  platform::Poisonable<Db> db;
  // Opened on first use. The file is in WAL mode, so a read there sees the last commit as one snapshot
  // and neither waits for the connection above nor holds it up: a read of thousands of rows does not
  // stall every command and task that needs the database.
  platform::Poisonable<std::optional<Db>> reader;
  std::filesystem::path file;  // of `db`; empty when it has none, and then reads go through `db`
};

using DbGuard = platform::Poisonable<Db>::Guard;

// Takes the database lock; a poisoned lock is the Message "db lock poisoned", a file deleted or
// replaced under the connection the error of file_in_place.
Result<DbGuard> lock_db(AppState& state);

// A database error when the file at the database's path is no longer the one `db` (its writing
// connection, held under its lock) has open: what is written would be lost at the next start.
Status file_in_place(const AppState& state, const Db& db);

// A connection for reading, held until destroyed. A read of several statements that must agree wraps
// them in BEGIN … COMMIT.
class ReadGuard {
 public:
  Db& operator*();
  Db* operator->() { return &**this; }

 private:
  friend Result<ReadGuard> lock_reader(AppState& state);
  using ReaderGuard = platform::Poisonable<std::optional<Db>>::Guard;
  explicit ReadGuard(DbGuard g) : guard_(std::in_place_index<0>, std::move(g)) {}
  explicit ReadGuard(ReaderGuard g) : guard_(std::in_place_index<1>, std::move(g)) {}
  std::variant<DbGuard, ReaderGuard> guard_;
};

// The reader (opened now if need be), or the writing connection under its lock when the database has no
// file. Reads made there do not see a transaction of the writing connection that is still open. A
// poisoned lock is "db lock poisoned"; a reader that cannot be opened is that database error.
Result<ReadGuard> lock_reader(AppState& state);

}  // namespace zorv
