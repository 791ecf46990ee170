#include "store/state.h"

#include <sqlite3.h>

#include <fmt/format.h>

namespace zorv {

namespace {

std::filesystem::path file_of(const Db& db) {
  // Empty for an in-memory or temporary database.
  const char* name = db.handle() ? sqlite3_db_filename(db.handle(), "main") : nullptr;
  return name ? std::filesystem::path(name) : std::filesystem::path();
}

// The file at the connection's path is no longer the one it has open: deleted, or replaced (a backup
// put back) while the program ran.
bool moved(const Db& db) {
  int moved = 0;
  return db.handle() && sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
         moved != 0;
}

}  // namespace

AppState::AppState(Db d) : db(std::move(d)), file(file_of(*db.lock_even_if_poisoned())) {}

Result<DbGuard> lock_db(AppState& state) {
  auto g = state.db.lock();
  if (!g) return fail("db lock poisoned");
  // What is written now would go to a file no path leads to, and be lost at the next start without a
  // word. Opening the file at the path instead is no cure while the old one's log is still in use: the
  // log would be read into it.
  if (auto in_place = file_in_place(state, **g); !in_place) return fail(std::move(in_place.error()));
  return std::move(*g);
}

Status file_in_place(const AppState& state, const Db& db) {
  if (!state.file.empty() && moved(db))
    return fail(AppError::db(fmt::format(
        "the database file {} was deleted or replaced while the program was running: restart the program to use "
        "the file there now",
        state.file.string())));
  return {};
}

Db& ReadGuard::operator*() {
  if (auto* g = std::get_if<0>(&guard_)) return **g;
  return ***std::get_if<1>(&guard_);
}

Result<ReadGuard> lock_reader(AppState& state) {
  if (state.file.empty()) {
    auto g = lock_db(state);
    if (!g) return fail(g.error());
    return ReadGuard(std::move(*g));
  }
  auto g = state.reader.lock();
  if (!g) return fail("db lock poisoned");
  if (!**g) {
    auto opened = Db::open_read_only(state.file);
    if (!opened) return fail(opened.error());
    // Pages of the file are read in place instead of copied in one pread each: the reader's reads
    // visit thousands of them. Only a reader: a write through a mapping could not report a failing disk.
    (void)opened->exec("PRAGMA mmap_size = 268435456");
    **g = std::move(*opened);
  }
  return ReadGuard(std::move(*g));
}

}  // namespace zorv
