#pragma once
// Thin RAII wrapper over SQLite. Values are always bound, never spliced into SQL.
//
// A statement reads as its SQL: `db.run(sql, args...)` for writes, `db.query<T>(sql, args...)` and
// `db.query_one<T>(sql, args...)` for reads. Arguments bind to ?1, ?2, … in order: text (anything that
// converts to std::string_view), integers, doubles, `Blob`, and std::optional / std::nullopt for NULL.
// A row is read into T: a single column type, or a struct whose `columns()` ties its members in the
// order the statement selects them:
//
//   struct ChatRow {
//     std::string id, title;
//     std::optional<std::string> opened;  // NULL reads as nothing
//     auto columns() { return std::tie(id, title, opened); }
//   };
//
// Column types: std::string and std::string_view (TEXT that is valid UTF-8; a view lives until the next
// step), std::int64_t and double (any value, as SQLite converts it), `Blob` (a BLOB), std::optional of
// one of these (NULL or that). A row with a column that does not read so is unreadable.
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zorv {

// A BLOB parameter or column: bytes, not text.
struct Blob {
  std::string_view bytes;
};

// What query_one fails with when the row it found is unreadable; without a text it is the Db error
// "invalid column type at index N" for the first column that did not read.
struct UnreadableRow {
  std::string_view text;
};

namespace sql_detail {
template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;
template <class T>
concept Row = requires(T& row) { row.columns(); };
template <class T>
constexpr int column_count() {
  if constexpr (Row<T>) return static_cast<int>(std::tuple_size_v<decltype(std::declval<T&>().columns())>);
  else return 1;
}
}  // namespace sql_detail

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
  Status bind_double(int index, double value);
  Status bind_blob(int index, const void* data, std::size_t size);
  Status bind_null(int index);

  // Rewinds the statement and binds every parameter, ?1 onwards; a count that is not the statement's is
  // an error (a parameter left out would keep the value of the last run).
  template <class... Args>
  Status bind_all(const Args&... args) {
    if (auto r = start_binding(sizeof...(Args)); !r) return r;
    int index = 0;
    Status s;
    (void)((s = bind_value(++index, args)) && ...);
    return s;
  }

  // True when a row is ready, false when done.
  Result<bool> step();
  Status reset();
  // Runs to completion (for writes).
  Status run();

  // The next row read into T; nothing when done. An unreadable row fails as `unreadable` says.
  template <class T>
  Result<std::optional<T>> next(UnreadableRow unreadable = {}) {
    if (auto c = expect_columns(sql_detail::column_count<T>()); !c) return fail(c.error());
    auto more = step();
    if (!more) return fail(more.error());
    if (!*more) return std::optional<T>();
    int bad = -1;
    T row{};
    if (!read_row(row, bad)) return fail(unreadable_error(unreadable, bad));
    return std::optional<T>(std::move(row));
  }

  // Steps through every row, passing each that reads into T to on_row(T&&); the unreadable ones are
  // passed over and counted. A failing step fails (the rows before it were passed already).
  template <class T, class OnRow>
  Result<std::size_t> each(OnRow&& on_row) {
    if (auto c = expect_columns(sql_detail::column_count<T>()); !c) return fail(c.error());
    std::size_t unreadable = 0;
    for (;;) {
      auto more = step();
      if (!more) return fail(more.error());
      if (!*more) return unreadable;
      int bad = -1;
      T row{};
      if (read_row(row, bad)) on_row(std::move(row));
      else ++unreadable;
    }
  }

  bool column_is_null(int col) const;
  // Nothing when the column is NULL, not text, or text that is not valid UTF-8.
  std::optional<std::string> column_text(int col) const;
  // The same without a copy: valid until the next step.
  std::optional<std::string_view> column_text_view(int col) const;
  std::int64_t column_int64(int col) const;
  double column_double(int col) const;
  std::vector<std::uint8_t> column_blob(int col) const;
  // The bytes of a BLOB column, valid until the next step; nothing when the column holds another type.
  std::optional<std::string_view> column_blob_view(int col) const;

 private:
  template <class T>
  Status bind_value(int index, const T& v) {
    if constexpr (std::is_same_v<T, std::nullopt_t>) {
      return bind_null(index);
    } else if constexpr (sql_detail::is_optional<T>) {
      return v ? bind_value(index, *v) : bind_null(index);
    } else if constexpr (std::is_same_v<T, Blob>) {
      return bind_blob(index, v.bytes.data(), v.bytes.size());
    } else if constexpr (std::is_integral_v<T>) {
      static_assert(std::is_signed_v<T> || sizeof(T) < sizeof(std::int64_t), "clamp a 64-bit unsigned first");
      return bind(index, static_cast<std::int64_t>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
      return bind_double(index, static_cast<double>(v));
    } else {
      static_assert(std::is_convertible_v<const T&, std::string_view>, "no SQL type for this argument");
      return bind(index, std::string_view(v));
    }
  }

  template <class T>
  bool read_column(int col, T& out) const {
    if constexpr (sql_detail::is_optional<T>) {
      if (column_is_null(col)) {
        out.reset();
        return true;
      }
      return read_column(col, out.emplace());
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
      auto text = column_text_view(col);
      if (!text) return false;
      out = *text;
      return true;
    } else if constexpr (std::is_same_v<T, Blob>) {
      auto bytes = column_blob_view(col);
      if (!bytes) return false;
      out.bytes = *bytes;
      return true;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      out = column_int64(col);
      return true;
    } else {
      static_assert(std::is_same_v<T, double>, "no column reader for this member");
      out = column_double(col);
      return true;
    }
  }

  template <class T>
  bool read_row(T& row, int& bad) const {
    if constexpr (sql_detail::Row<T>) {
      return std::apply(
          [&](auto&... member) {
            int col = 0;
            return ((read_column(col, member) ? (++col, true) : (bad = col, false)) && ...);
          },
          row.columns());
    } else {
      bad = 0;
      return read_column(0, row);
    }
  }

  Status start_binding(int count);
  Status expect_columns(int count) const;
  static AppError unreadable_error(UnreadableRow unreadable, int col);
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
  // Prepared with its parameters bound.
  template <class First, class... Rest>
  Result<Statement> prepare(std::string_view sql, const First& first, const Rest&... rest) {
    auto st = prepare(sql);
    if (!st) return st;
    if (auto b = st->bind_all(first, rest...); !b) return fail(b.error());
    return st;
  }

  // Prepares, binds and runs a write to completion.
  template <class... Args>
  Status run(std::string_view sql, const Args&... args) {
    auto st = prepare(sql, args...);
    if (!st) return fail(st.error());
    return st->run();
  }

  // A delete the user asked for, run so that the deleted text is gone from the files too: the
  // connection zeroes freed content (secure_delete, set when the database is opened), and the
  // write-ahead log, which still holds the pages as they were, is folded in and emptied. Emptying
  // the log is best effort: with a reader in the middle of a long read it stays until a later one.
  template <class... Args>
  Status run_forgetting(std::string_view sql, const Args&... args) {
    if (auto r = run(sql, args...); !r) return r;
    empty_write_ahead_log();
    return {};
  }
  void empty_write_ahead_log();

  // Every row that reads into T; unreadable rows are left out, a failing step fails.
  template <class T, class... Args>
  Result<std::vector<T>> query(std::string_view sql, const Args&... args) {
    auto st = prepare(sql, args...);
    if (!st) return fail(st.error());
    std::vector<T> rows;
    auto r = st->template each<T>([&](T&& row) { rows.push_back(std::move(row)); });
    if (!r) return fail(r.error());
    return rows;
  }

  // The first row read into T; nothing when there is none.
  template <class T, class... Args>
  Result<std::optional<T>> query_one(std::string_view sql, const Args&... args) {
    return query_one<T>(UnreadableRow{}, sql, args...);
  }
  template <class T, class... Args>
  Result<std::optional<T>> query_one(UnreadableRow unreadable, std::string_view sql, const Args&... args) {
    auto st = prepare(sql, args...);
    if (!st) return fail(st.error());
    return st->template next<T>(unreadable);
  }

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
