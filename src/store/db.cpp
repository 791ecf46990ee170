/*
 * Wraps SQLite: a Db owns one connection and a Statement owns one prepared statement together with
 * the connection that reports its errors; both close or finalize their handle when destroyed, and
 * a move hands the handle over. Callers prepare a statement from a Db, call start_binding with the
 * number of values, bind them by index, then step through rows or run to the end, reading columns
 * as they go. Text is returned only when it is valid UTF-8. open_database creates the folder and
 * file with owner-only modes, turns on WAL, foreign keys and secure delete, and then
 * migrate_schema runs each schema step above the stored user_version.
 */
#include "store/db.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <array>

#include "base/utf8.h"
#include "platform/fs.h"

namespace zorv {

// The current statement is finalized before the other's is taken; o keeps its db_ but gets a null
// stmt_, so its destructor does nothing, and the self check keeps a statement from finalizing
// itself.
Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    if (stmt_) sqlite3_finalize(stmt_);
    db_ = o.db_;
    stmt_ = o.stmt_;
    o.stmt_ = nullptr;
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

// The connection's most recent error message, so it is only meaningful right after the call that
// failed.
AppError Statement::error() const { return AppError::db(sqlite3_errmsg(db_)); }

Status Statement::bind(int index, std::string_view text) {
  // A null pointer would bind SQL NULL; an empty view is still the empty text.
  const char* data = text.data() ? text.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the viewed text need not outlive the call.
  if (sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    return fail(error());
  return {};
}

Status Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return fail(error());
  return {};
}

Status Statement::bind_double(int index, double value) {
  if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) return fail(error());
  return {};
}

Status Statement::bind_blob(int index, const void* data, std::size_t size) {
  // Giving "" for a zero size binds an empty blob rather than SQL NULL; the bytes are copied.
  if (sqlite3_bind_blob64(stmt_, index, size ? data : "", size, SQLITE_TRANSIENT) != SQLITE_OK) return fail(error());
  return {};
}

Status Statement::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) return fail(error());
  return {};
}

Status Statement::start_binding(int count) {
  // The last step's error, which reset reports again, was handled where that step ran.
  (void)sqlite3_reset(stmt_);
  // A statement that did not bind exactly count values fails here; for example, "?1, ?2" with a
  // count of 3 gives "takes 2 parameters, 3 given".
  if (const int takes = sqlite3_bind_parameter_count(stmt_); takes != count)
    return fail(AppError::db(fmt::format("the statement takes {} parameters, {} given", takes, count)));
  return {};
}

Status Statement::expect_columns(int count) const {
  if (const int returns = sqlite3_column_count(stmt_); returns != count)
    return fail(AppError::db(fmt::format("the statement returns {} columns, the row reads {}", returns, count)));
  return {};
}

// The row's own text is used when it has one; otherwise the message names the column index.
AppError Statement::unreadable_error(UnreadableRow unreadable, int col) {
  if (!unreadable.text.empty()) return AppError::db(std::string(unreadable.text));
  return AppError::db(fmt::format("invalid column type at index {}", col));
}

// Every result other than a row or the end fails with the connection's message, including
// SQLITE_BUSY once the five-second busy timeout runs out.
Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(error());
}

Status Statement::reset() {
  if (sqlite3_reset(stmt_) != SQLITE_OK) return fail(error());
  return {};
}

// Steps until the end, discarding any rows; the first failing step ends the run with its error.
Status Statement::run() {
  for (;;) {
    auto r = step();
    if (!r) return fail(r.error());
    if (!*r) return {};
  }
}

bool Statement::column_is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

std::optional<std::string_view> Statement::column_text_view(int col) const {
  // Only a column stored as text is read, so SQLite never turns a number or blob into text here;
  // the view stays valid only until the next step, reset or finalize.
  if (sqlite3_column_type(stmt_, col) != SQLITE_TEXT) return std::nullopt;
  const auto* p = sqlite3_column_text(stmt_, col);
  const int n = sqlite3_column_bytes(stmt_, col);
  if (!p || n <= 0) return std::string_view();
  const std::string_view text(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::optional<std::string> Statement::column_text(int col) const {
  if (sqlite3_column_type(stmt_, col) != SQLITE_TEXT) return std::nullopt;
  const auto* p = sqlite3_column_text(stmt_, col);
  const int n = sqlite3_column_bytes(stmt_, col);
  // A null pointer on a text column gives empty text; the bytes are copied, unlike in
  // column_text_view.
  if (!p) return std::string();
  std::string text(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
  // Bytes that are not UTF-8 cannot go into a JSON reply: such a column does not read as text.
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

// No type test here: SQLite reads NULL as 0 and converts text by its own rules.
std::int64_t Statement::column_int64(int col) const { return sqlite3_column_int64(stmt_, col); }

double Statement::column_double(int col) const { return sqlite3_column_double(stmt_, col); }

std::optional<std::string_view> Statement::column_blob_view(int col) const {
  if (sqlite3_column_type(stmt_, col) != SQLITE_BLOB) return std::nullopt;
  const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
  const int n = sqlite3_column_bytes(stmt_, col);
  if (!p || n <= 0) return std::string_view();
  return std::string_view(p, static_cast<std::size_t>(n));
}

// Unlike column_blob_view this makes no type test, so a text column gives its bytes; NULL and an
// empty value both give an empty vector.
std::vector<std::uint8_t> Statement::column_blob(int col) const {
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, col));
  const int n = sqlite3_column_bytes(stmt_, col);
  if (!p || n <= 0) return {};
  return {p, p + n};
}

Db& Db::operator=(Db&& o) noexcept {
  if (this != &o) {
    // sqlite3_close_v2 closes at once, or later when the connection's last statement is finalized.
    if (h_) sqlite3_close_v2(h_);
    h_ = o.h_;
    o.h_ = nullptr;
  }
  return *this;
}

Db::~Db() {
  if (h_) sqlite3_close_v2(h_);
}

// A null handle means SQLite could not even allocate a connection, which it reports as out of
// memory.
AppError Db::last_error() const { return AppError::db(h_ ? sqlite3_errmsg(h_) : "out of memory"); }

Result<Db> Db::open_with(const std::filesystem::path& file, int flags) {
  Db db;
  const int rc = sqlite3_open_v2(file.c_str(), &db.h_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite can return a handle even when opening fails; its message is used, and the Db's
    // destructor then closes it.
    AppError e = db.h_ ? db.last_error() : AppError::db(sqlite3_errstr(rc));
    return fail(e);
  }
  sqlite3_extended_result_codes(db.h_, 1);
  // Waits up to 5000 ms for another connection's lock before a step reports SQLITE_BUSY.
  sqlite3_busy_timeout(db.h_, 5000);
  return db;
}

Result<Db> Db::open(const std::filesystem::path& file) {
  // Creates a missing file and accepts URI names; with NOMUTEX, one connection must not be used
  // from two threads at once.
  return open_with(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
}

Result<Db> Db::open_read_only(const std::filesystem::path& file) {
  // Never creates: a missing file fails.
  return open_with(file, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
}

void Db::empty_write_ahead_log() {
  // Copies the log into the database and truncates the log file to zero bytes; the result is
  // ignored, so a checkpoint blocked by a reader just leaves the log in place.
  sqlite3_wal_checkpoint_v2(h_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

Status Db::exec(std::string_view sql) {
  const std::string s(sql);
  char* err = nullptr;
  // sqlite3_exec runs every statement in the text in order and stops at the first failure, leaving
  // the earlier ones applied; the copy adds the terminating NUL it needs.
  if (sqlite3_exec(h_, s.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(h_);
    sqlite3_free(err);
    return fail(AppError::db(std::move(msg)));
  }
  return {};
}

Result<Statement> Db::prepare(std::string_view sql) {
  sqlite3_stmt* s = nullptr;
  // Only the first statement in sql is compiled, and the length is passed, so sql need not end in
  // a NUL.
  if (sqlite3_prepare_v2(h_, sql.data(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK) return fail(last_error());
  return Statement(h_, s);
}

Result<std::int64_t> Db::user_version() {
  auto v = query_one<std::int64_t>("PRAGMA user_version");
  if (!v) return fail(v.error());
  // A query that returns no row counts as version 0.
  return v->value_or(0);
}

Status Db::set_user_version(std::int64_t v) { return exec(fmt::format("PRAGMA user_version = {}", v)); }

// Rows changed by the latest INSERT, UPDATE or DELETE on this connection.
std::int64_t Db::changes() const { return sqlite3_changes64(h_); }

namespace {

// One batch per step; each statement only creates what is missing.
constexpr std::array<std::string_view, 6> kMigrationSteps = {
    R"sql(CREATE TABLE IF NOT EXISTS projects (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  path TEXT NOT NULL UNIQUE,
  frameworks TEXT NOT NULL DEFAULT '[]',
  created_at TEXT NOT NULL,
  last_opened TEXT
);)sql",
    R"sql(CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);)sql",
    R"sql(CREATE TABLE IF NOT EXISTS chats (
  id TEXT PRIMARY KEY,
  project_path TEXT NOT NULL,
  title TEXT NOT NULL,
  blocks TEXT NOT NULL DEFAULT '[]',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_chats_project ON chats(project_path);)sql",
    R"sql(CREATE TABLE IF NOT EXISTS memories (
  id TEXT PRIMARY KEY,
  project_path TEXT NOT NULL,
  kind TEXT NOT NULL,
  text TEXT NOT NULL,
  embedding BLOB NOT NULL,
  source_chat TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_memories_project ON memories(project_path);)sql",
    R"sql(CREATE TABLE IF NOT EXISTS vault_meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS vault (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  label TEXT NOT NULL DEFAULT '',
  value TEXT NOT NULL,
  project_path TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_vault_project ON vault(project_path);)sql",
    R"sql(CREATE TABLE IF NOT EXISTS doc_chunks (
  id TEXT PRIMARY KEY,
  ecosystem TEXT NOT NULL,
  package TEXT NOT NULL,
  version TEXT NOT NULL,
  heading TEXT NOT NULL DEFAULT '',
  text TEXT NOT NULL,
  source_url TEXT NOT NULL DEFAULT '',
  embedding BLOB NOT NULL,
  created_at TEXT NOT NULL,
  UNIQUE(package, version, heading)
);
CREATE INDEX IF NOT EXISTS idx_doc_chunks_pkgver ON doc_chunks(package, version);
CREATE TABLE IF NOT EXISTS project_packages (
  project_path TEXT NOT NULL,
  ecosystem TEXT NOT NULL,
  package TEXT NOT NULL,
  version TEXT NOT NULL,
  indexed_at TEXT,
  PRIMARY KEY(project_path, package)
);
CREATE INDEX IF NOT EXISTS idx_project_packages_path ON project_packages(project_path);)sql",
};

}  // namespace

Status migrate_schema(Db& db) {
  auto v = db.user_version();
  if (!v) return fail(v.error());
  // Runs each step above the stored version in order; for example, version 3 with kSchemaVersion 6
  // runs steps 4, 5 and 6 and then stores 6, and a negative version runs every step from 1. A
  // failed step returns before the version is stored, so the next start runs it again, and IF NOT
  // EXISTS makes that repeat harmless.
  for (std::int64_t step = std::max<std::int64_t>(*v, 0) + 1; step <= kSchemaVersion; ++step)
    if (auto r = db.exec(kMigrationSteps[static_cast<std::size_t>(step - 1)]); !r) return r;
  // A database already at the version is not written to: a start must not need a free page (a full
  // disk) or the write lock (another copy of the program in the middle of a write).
  if (*v == kSchemaVersion) return {};
  return db.set_user_version(kSchemaVersion);
}

Result<Db> open_database(const std::filesystem::path& file) {
  // The database holds provider keys in clear: its folder is 0700 and the file 0600 from the moment
  // they exist, never widened afterwards.
  const auto dir = file.parent_path();
  if (!dir.empty()) {
    // The test stops at a root such as "/", whose parent is itself; only the folder holding the
    // file gets the 0700 mode.
    if (dir.has_parent_path() && dir.parent_path() != dir)
      if (auto made = platform::create_directories(dir.parent_path()); !made) return fail(AppError::io(made.error()));
    if (auto made = platform::create_dir(dir, 0700); !made) return fail(AppError::io(made.error()));
  }
  // The file exists with mode 0600 before SQLite opens it, so SQLite never creates it with a wider
  // mode.
  if (auto made = platform::create_file(file, 0600); !made) return fail(AppError::io(made.error()));
  auto db = Db::open(file);
  if (!db) return db;
  if (auto r = db->exec("PRAGMA journal_mode = WAL"); !r) return fail(r.error());
  // Foreign keys and secure delete are settings of the connection, not of the file, so they are
  // set on every open.
  if (auto r = db->exec("PRAGMA foreign_keys = ON"); !r) return fail(r.error());
  // What the user deletes (a chat, a memory) may be what was pasted by mistake: freed pages are
  // zeroed, not left readable in the file.
  if (auto r = db->exec("PRAGMA secure_delete = ON"); !r) return fail(r.error());
  if (auto r = migrate_schema(*db); !r) return fail(r.error());
  return db;
}

}  // namespace zorv
