#pragma once
// Thin RAII wrapper over SQLite. Values are always bound, never spliced into SQL.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zorv {

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, sqlite3_stmt* s) : db_(db), stmt_(s) {}
  Statement(Statement&& o) noexcept : db_(o.db_), stmt_(o.stmt_) { o.stmt_ = nullptr; }
  Statement& operator=(Statement&& o) noexcept;
  ~Statement();

  // Parameters are 1-based, as in SQL "?1".
  Status bind(int index, std::string_view text);
  Status bind(int index, std::int64_t value);
  Status bind_blob(int index, const void* data, std::size_t size);
  Status bind_null(int index);

  // True when a row is ready, false when done.
  Result<bool> step();
  Status reset();
  // Runs to completion (for writes).
  Status run();

  bool column_is_null(int col) const;
  // Nothing when the column is NULL, not text, or text that is not valid UTF-8.
  std::optional<std::string> column_text(int col) const;
  // The same without a copy: valid until the next step.
  std::optional<std::string_view> column_text_view(int col) const;
  std::int64_t column_int64(int col) const;
  std::vector<std::uint8_t> column_blob(int col) const;
  // The bytes of a BLOB column, valid until the next step; nothing when the column holds another type.
  std::optional<std::string_view> column_blob_view(int col) const;

 private:
  AppError error() const;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

class Db {
 public:
  Db() = default;
  Db(Db&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Db& operator=(Db&& o) noexcept;
  ~Db();

  // Read-write, created when missing, URI names allowed, no SQLite mutex (callers serialise),
  // extended result codes, busy timeout 5000 ms.
  static Result<Db> open(const std::filesystem::path& file);
  // The same read-only, never creating the file, without URI names.
  static Result<Db> open_read_only(const std::filesystem::path& file);

  Status exec(std::string_view sql);
  Result<Statement> prepare(std::string_view sql);
  Result<std::int64_t> user_version();
  Status set_user_version(std::int64_t v);
  std::int64_t changes() const;
  sqlite3* handle() const { return h_; }
  AppError last_error() const;

 private:
  static Result<Db> open_with(const std::filesystem::path& file, int flags);
  sqlite3* h_ = nullptr;
};

// Creates the parent folder (0700), opens the file (0600), sets WAL and foreign keys, migrates.
Result<Db> open_database(const std::filesystem::path& file);
// Brings the schema to the current version; the first failing step leaves user_version as it was.
Status migrate_schema(Db& db);

inline constexpr std::int64_t kSchemaVersion = 6;

}  // namespace zorv
