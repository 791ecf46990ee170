#include "store/state.h"

#include <sqlite3.h>

namespace zorv {

namespace {

std::filesystem::path file_of(const Db& db) {
  // Empty for an in-memory or temporary database.
  const char* name = db.handle() ? sqlite3_db_filename(db.handle(), "main") : nullptr;
  return name ? std::filesystem::path(name) : std::filesystem::path();
}

}  // namespace

AppState::AppState(Db d) : db(std::move(d)), file(file_of(*db.lock_even_if_poisoned())) {}

Result<DbGuard> lock_db(AppState& state) {
  auto g = state.db.lock();
  if (!g) return fail("db lock poisoned");
  return std::move(*g);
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
