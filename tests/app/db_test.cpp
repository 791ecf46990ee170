/*
 * Exercises the database layer through real files: opening and migrating to schema version 6,
 * start-up through setup_app, seeding of default settings, the read-only reader, noticing a file
 * deleted or replaced while open, and the typed statement wrapper. A Raw sqlite connection writes
 * older schemas and rows before open_database or setup_app runs, and inspects the file afterwards
 * outside the program's own locks. Several tests hold a write transaction open on Raw to show what
 * start-up and seeding do while another connection is writing. Each case uses its own TempDir, so
 * no file carries over between cases.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <set>
#include <thread>

#include "store/db.h"
#include "store/settings.h"
#include "support/app_fixture.h"

namespace zorv {
namespace {

using testing::TempDir;
using testing::test_deployment;

// A second, plain connection for preparing files and looking at them behind the program's back.
class Raw {
 public:
  // sqlite3_open creates the file when it is absent, so a test can write a schema and a
  // user_version before the program has ever opened the file.
  explicit Raw(const std::filesystem::path& file) { sqlite3_open(file.c_str(), &h_); }
  ~Raw() { sqlite3_close(h_); }
  // The SQL may hold several statements separated by semicolons; a failure is recorded as a
  // non-fatal test failure naming the SQL and sqlite's message, and the test goes on.
  void exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(h_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (err ? err : "?");
      sqlite3_free(err);
    }
  }
  // Collects the first column of every row as text; a NULL comes back as the string "NULL" so it
  // compares like any other value, and SQL that fails to prepare leaves st null and yields an
  // empty list.
  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h_, sql.c_str(), -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      const auto* t = sqlite3_column_text(st, 0);
      out.emplace_back(t ? reinterpret_cast<const char*>(t) : "NULL");
    }
    sqlite3_finalize(st);
    return out;
  }
  std::string one(const std::string& sql) {
    auto c = column(sql);
    return c.empty() ? "<none>" : c[0];
  }

 private:
  sqlite3* h_ = nullptr;
};

// The tables and indexes a fully migrated file holds; names() results are compared against these
// sets.
const std::set<std::string> kAllTables = {"chats", "doc_chunks", "memories", "project_packages",
                                          "projects", "settings", "vault", "vault_meta"};
const std::set<std::string> kAllIndexes = {"idx_chats_project", "idx_doc_chunks_pkgver", "idx_memories_project",
                                           "idx_project_packages_path", "idx_vault_project"};

// Lists schema objects of one type, leaving out sqlite's own objects such as automatic indexes;
// type is pasted into the SQL and only ever receives a literal.
std::set<std::string> names(Raw& raw, const char* type) {
  auto c = raw.column(std::string("SELECT name FROM sqlite_master WHERE type = '") + type +
                      "' AND name NOT LIKE 'sqlite_%'");
  return {c.begin(), c.end()};
}

// Each case writes a file at a stored version, opens it, and checks that the version reads 6, that
// the table and index sets match and that rows already present survive unchanged. Version 0 runs
// every step around an existing projects table; version 3 runs only the later steps; at 6 and 9
// the single settings table is all there is, yet user_version() is expected to read 6 in both.
TEST(Migration, RunsTheStepsAfterTheStoredVersionAndLeavesRowsAlone) {
  const std::string projects =
      "CREATE TABLE projects (id TEXT PRIMARY KEY, name TEXT NOT NULL, path TEXT NOT NULL UNIQUE, "
      "frameworks TEXT NOT NULL DEFAULT '[]', created_at TEXT NOT NULL, last_opened TEXT);"
      "INSERT INTO projects VALUES ('p1', 'sentinel', '/p', '[\"flutter\"]', 't0', NULL);";
  const std::string settings =
      "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
      "INSERT INTO settings VALUES ('ai.provider', 'deepseek'), ('sentinel', 'kept');";
  const std::string chats =
      "CREATE TABLE chats (id TEXT PRIMARY KEY, project_path TEXT NOT NULL, title TEXT NOT NULL, "
      "blocks TEXT NOT NULL DEFAULT '[]', created_at TEXT NOT NULL, updated_at TEXT NOT NULL);"
      "CREATE INDEX idx_chats_project ON chats(project_path);"
      "INSERT INTO chats VALUES ('c1', '/p', 'title', '[1]', 't0', 't1');";
  // Starting version, SQL that builds the older file, and the table and index names expected after
  // opening.
  const struct {
    int version;
    std::string setup;
    std::set<std::string> tables, indexes;
  } cases[] = {
      {0, projects, kAllTables, kAllIndexes},
      {3, projects + settings + chats, kAllTables, kAllIndexes},
      // At 6 and above nothing is created, even what is missing.
      {6, settings, {"settings"}, {}},
      {9, settings, {"settings"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    TempDir tmp;
    const auto file = tmp / "zorv.db";
    {
      // The Raw connection closes at the end of this block, so open_database meets the file with
      // no other connection open.
      Raw raw(file);
      raw.exec(c.setup + "PRAGMA user_version = " + std::to_string(c.version));
    }
    auto db = open_database(file);
    ASSERT_TRUE(db) << app_error_display(db.error());
    EXPECT_EQ(db->user_version(), 6);
    Raw raw(file);
    EXPECT_EQ(names(raw, "table"), c.tables);
    EXPECT_EQ(names(raw, "index"), c.indexes);
    if (c.tables.contains("projects")) {
      // Joining the columns with || compares a whole row as one string: id p1, name sentinel, path
      // /p, frameworks ["flutter"], created_at t0.
      EXPECT_EQ(raw.column("SELECT id || name || path || frameworks || created_at FROM projects"),
                std::vector<std::string>{"p1sentinel/p[\"flutter\"]t0"});
    }
    // Settings rows are checked only in the cases whose setup inserted them.
    if (c.setup.find("INSERT INTO settings") != std::string::npos) {
      EXPECT_EQ(raw.column("SELECT key || '=' || value FROM settings ORDER BY key"),
                (std::vector<std::string>{"ai.provider=deepseek", "sentinel=kept"}));
    }
    if (c.version == 3) {
      EXPECT_EQ(raw.column("SELECT id || project_path || title || blocks || created_at || updated_at FROM chats"),
                std::vector<std::string>{"c1/ptitle[1]t0t1"});
    }
    // WAL mode is stored in the file itself, so a fresh connection reads "wal" after open_database
    // has switched it.
    EXPECT_EQ(raw.one("PRAGMA journal_mode"), "wal");
  }
}

TEST(Migration, FailingStepLeavesTheVersionForTheNextStart) {
  TempDir tmp;
  const auto file = tmp / "zorv.db";
  {
    Raw raw(file);
    // A view named like the step-4 table: its create is a no-op, its index cannot be built.
    raw.exec("CREATE VIEW memories AS SELECT 1 AS project_path; PRAGMA user_version = 3");
  }
  // Open fails with a Db error, the stored version stays at 3 so the next start retries from
  // there, and vault, which a fully migrated file has, is absent.
  auto db = open_database(file);
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().kind, AppError::Kind::Db);
  Raw raw(file);
  EXPECT_EQ(raw.one("PRAGMA user_version"), "3");
  EXPECT_FALSE(names(raw, "table").contains("vault"));
}

TEST(Setup, FileThatIsNotADatabaseStopsStartUp) {
  TempDir tmp;
  // 4096 bytes of 'x' carry no sqlite header, so the open fails with sqlite's "file is not a
  // database" message, which setup_app wraps in "failed to open database: Db(...)".
  testing::write_file(tmp / "zorv.db", std::string(4096, 'x'));
  testing::RecordingSink sink;
  auto ctx = setup_app(SetupOptions{test_deployment(), tmp.path(), &sink});
  ASSERT_FALSE(ctx);
  EXPECT_TRUE(ctx.error().text.starts_with("failed to open database: Db(\"file is not a database")) << ctx.error().text;
}

TEST(Setup, ADatabaseAtTheVersionStartsWithoutWriting) {
  // Another copy of the program in the middle of a write holds the write lock; a start that wrote
  // anything (the version it already has) would wait it out and then fail, as on a full disk.
  TempDir tmp;
  testing::RecordingSink sink;
  // The first start creates, migrates and seeds the file; the second start below finds it already
  // at the current version.
  ASSERT_TRUE(setup_app(SetupOptions{test_deployment(), tmp.path(), &sink}));
  Raw other(tmp / "zorv.db");
  // BEGIN IMMEDIATE takes the write lock, and it stays held because the COMMIT comes only after
  // the second start has finished.
  other.exec("BEGIN IMMEDIATE; INSERT INTO settings VALUES ('other', 'copy')");
  auto ctx = setup_app(SetupOptions{test_deployment(), tmp.path(), &sink});
  ASSERT_TRUE(ctx) << ctx.error().text;
  // The seeded provider is readable while the other connection still holds its write lock.
  EXPECT_EQ(non_blank_setting((*ctx)->state, "ai.provider"), "zorv");
  other.exec("COMMIT");
  // After the other commits, the same state sees the new row, so reads are not stuck on an older
  // snapshot.
  EXPECT_EQ(non_blank_setting((*ctx)->state, "other"), "copy");
}

// A first start beside another copy of the program that is storing the user's provider (zorv-invoke
// set_setting on the same new data folder): the defaults never go over what the other stored.
TEST(Setup, DefaultsAreNotSeededOverAProviderAnotherCopyIsStoring) {
  TempDir tmp;
  // open_database alone migrates the new file but does not seed it, so seeding happens only in the
  // thread below.
  auto db = open_database(tmp / "zorv.db");
  ASSERT_TRUE(db) << db.error().text;
  AppState state(std::move(*db));
  Raw other(tmp / "zorv.db");
  // The user's provider and key are written but uncommitted, and the other connection keeps the
  // write lock.
  other.exec("BEGIN IMMEDIATE; INSERT INTO settings VALUES ('ai.provider', 'deepseek'), ('ai.api_key', 'sk-user')");
  // The seeding connection says when it first has to wait for the other's write lock; the other
  // commits then, whatever the seeding had read by that moment.
  struct Waits {
    // Fulfilled only on the first wait; said.exchange keeps a second set_value from happening,
    // which std::promise would reject by throwing.
    std::promise<void> first;
    std::atomic_bool said{false};
  } waits;
  {
    // The handler is installed under the program's own lock, and the guard is released at the
    // block's end so the seeding thread can take it.
    auto guard = lock_db(state);
    ASSERT_TRUE(guard);
    // Returning 1 retries after 1 ms, up to 60000 tries; returning 0 then makes the waiting call
    // fail as busy.
    sqlite3_busy_handler((*guard)->handle(), [](void* p, int tries) {
      auto* w = static_cast<Waits*>(p);
      if (!w->said.exchange(true)) w->first.set_value();
      sqlite3_sleep(1);
      return tries < 60000 ? 1 : 0;
    }, &waits);
  }
  // Seeding blocks on the other's lock, so it runs on its own thread; the main thread commits only
  // once the handler reports the first wait.
  std::thread seeding([&] { seed_default_settings(state, test_deployment()); });
  ASSERT_EQ(waits.first.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  other.exec("COMMIT");
  seeding.join();
  // The other's values are still there: seeding did not write over them on the strength of what it
  // had read before the commit.
  EXPECT_EQ(other.one("SELECT value FROM settings WHERE key = 'ai.provider'"), "deepseek");
  EXPECT_EQ(other.one("SELECT value FROM settings WHERE key = 'ai.api_key'"), "sk-user");
}

TEST(Setup, DataFolderAndDatabaseArePrivate) {
  TempDir tmp;
  const auto dir = tmp / "deep/data";
  testing::RecordingSink sink;
  // setup_app creates both missing levels of deep/data.
  auto ctx = setup_app(SetupOptions{test_deployment(), dir, &sink});
  ASSERT_TRUE(ctx) << ctx.error().text;
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits: the folder is owner-only (0700) and the file
  // owner read-write (0600).
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir / "zorv.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A fresh context starts with the vault locked and every task, preview and worker collection
  // empty.
  EXPECT_FALSE((*ctx)->vault.is_unlocked());
  EXPECT_EQ((*ctx)->agent_tasks.size() + (*ctx)->test_agents.size() + (*ctx)->previews->size(), 0u);
  EXPECT_TRUE((*ctx)->workers.cancel_flags.empty() && (*ctx)->workers.pending.empty() &&
              (*ctx)->workers.auto_approve.empty());
}

TEST(Setup, DataFolderThatIsAFileIsAnIoFailure) {
  TempDir tmp;
  // A regular file where the data folder belongs makes folder creation fail, which surfaces as an
  // Io error rather than a Db one.
  testing::write_file(tmp / "data", "");
  testing::RecordingSink sink;
  auto ctx = setup_app(SetupOptions{test_deployment(), tmp / "data", &sink});
  ASSERT_FALSE(ctx);
  EXPECT_TRUE(ctx.error().text.starts_with("failed to open database: Io(")) << ctx.error().text;
}

// Seeding runs when the provider is absent, empty or whitespace only, including a text of three
// Unicode whitespace characters; a provider row holding a blob cannot be read as text, so seeding
// is skipped and the user's values stay.
TEST(Seed, RunsOnlyWhenTheProviderWasReadAndIsNotSet) {
  const Deployment d = test_deployment();
  const struct {
    const char* name;
    const char* setup;  // run on a version-6 database before start-up
    bool seeded;
  } cases[] = {
      {"fresh", "", true},
      {"empty provider", "INSERT INTO settings VALUES ('ai.provider', '')", true},
      {"spaces", "INSERT INTO settings VALUES ('ai.provider', '   ')", true},
      {"unicode blanks", "INSERT INTO settings VALUES ('ai.provider', char(12288, 9, 160))", true},
      {"chosen provider", "INSERT INTO settings VALUES ('ai.provider', 'deepseek')", false},
      {"unreadable provider", "INSERT INTO settings VALUES ('ai.provider', X'00ff')", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    {
      // open_database builds a version-6 file; Raw then adds the case's provider row plus the
      // user's own key and model, and the leading ';' keeps the SQL valid when the setup is empty.
      auto db = open_database(tmp / "zorv.db");
      ASSERT_TRUE(db);
      Raw raw(tmp / "zorv.db");
      raw.exec(std::string(c.setup) + ";INSERT INTO settings VALUES ('ai.api_key', 'user-key'), ('ai.model', 'mine')");
    }
    testing::RecordingSink sink;
    auto ctx = setup_app(SetupOptions{d, tmp.path(), &sink});
    ASSERT_TRUE(ctx) << ctx.error().text;
    Raw raw(tmp / "zorv.db");
    // The typeof filter drops the blob provider row from the listing.
    const auto rows = raw.column("SELECT key || '=' || value FROM settings WHERE typeof(value) = 'text' ORDER BY key");
    if (c.seeded) {
      // When seeding runs, the user's key and model are replaced by the deployment's values, and
      // per-provider key, base URL and default model rows for the in-house provider are added:
      // seven text rows in all.
      EXPECT_EQ(rows, (std::vector<std::string>{
                          "ai.api_key=" + d.inhouse_api_key, "ai.base.zorv=" + d.inhouse_base_url,
                          "ai.base_url=" + d.inhouse_base_url, "ai.defmodel.zorv=zorv-k2",
                          "ai.key.zorv=" + d.inhouse_api_key, "ai.model=zorv-k2", "ai.provider=zorv"}));
    } else {
      EXPECT_EQ(raw.one("SELECT value FROM settings WHERE key = 'ai.api_key'"), "user-key");
      EXPECT_EQ(raw.one("SELECT value FROM settings WHERE key = 'ai.model'"), "mine");
      // Three rows: the unreadable provider plus the user's key and model, with nothing added.
      EXPECT_EQ(raw.one("SELECT count(*) FROM settings"), "3");
    }
  }
}

TEST(Seed, DeploymentWithoutValuesSeedsEmptyTexts) {
  TempDir tmp;
  testing::RecordingSink sink;
  // A default Deployment seeds its empty key as empty text, and the provider is still set.
  auto ctx = setup_app(SetupOptions{Deployment{}, tmp.path(), &sink});
  ASSERT_TRUE(ctx) << ctx.error().text;
  EXPECT_EQ(*get_setting((*ctx)->state, "ai.api_key"), "");
  EXPECT_EQ(*get_setting((*ctx)->state, "ai.provider"), "zorv");
}

std::string one_text(Db& db, const std::string& sql) {
  auto st = db.prepare(sql);
  if (!st || !st->step().value_or(false)) return "<none>";
  return st->column_text(0).value_or("<not text>");
}

TEST(Reader, ReadsTheLastCommitAndCannotWrite) {
  TempDir tmp;
  auto db = open_database(tmp / "zorv.db");
  ASSERT_TRUE(db);
  AppState state(std::move(*db));
  ASSERT_TRUE((*lock_db(state))->exec("INSERT INTO settings VALUES ('k', 'committed')"));
  {
    // The writer's transaction stays open while the reader is taken on the same thread, so
    // lock_reader does not wait for the lock lock_db holds.
    auto writer = lock_db(state);
    ASSERT_TRUE((*writer)->exec("BEGIN; UPDATE settings SET value = 'open' WHERE key = 'k'"));
    auto reader = lock_reader(state);
    ASSERT_TRUE(reader);
    // The reader sees the last committed value, not the writer's uncommitted 'open'.
    EXPECT_EQ(one_text(**reader, "SELECT value FROM settings WHERE key = 'k'"), "committed");
    // The reader's connection refuses writes, and sqlite's message contains "readonly".
    const auto written = (*reader)->exec("DELETE FROM settings");
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().text.find("readonly"), std::string::npos) << written.error().text;
    ASSERT_TRUE((*writer)->exec("COMMIT"));
  }
  // A reader taken after the commit sees the new value.
  EXPECT_EQ(one_text(**lock_reader(state), "SELECT value FROM settings WHERE key = 'k'"), "open");
}

TEST(Reader, ADatabaseWithoutAFileIsReadThroughItsOneConnection) {
  // An in-memory database exists only inside its one connection, so there is no file for a second,
  // read-only connection to open.
  auto db = Db::open(":memory:");
  ASSERT_TRUE(db);
  AppState state(std::move(*db));
  EXPECT_TRUE(state.file.empty());
  ASSERT_TRUE((*lock_db(state))->exec("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('only')"));
  auto reader = lock_reader(state);
  ASSERT_TRUE(reader);
  EXPECT_EQ(one_text(**reader, "SELECT v FROM t"), "only");
  // Here the reader is that same connection, so a write through it succeeds.
  EXPECT_TRUE((*reader)->exec("INSERT INTO t VALUES ('written')")) << "the one connection writes";
}



// The file deleted, or replaced by a backup put back, while the program runs: a write fails and says
// so, rather than going to a file no path leads to and being lost at the next start.
TEST(Setup, AFileDeletedOrReplacedWhileOpenIsNotWrittenBehindTheUsersBack) {
  // Runs once with the file and its -wal and -shm companions deleted, and once with the file
  // swapped for an earlier copy.
  for (const bool deleted : {true, false}) {
    SCOPED_TRACE(deleted ? "deleted" : "replaced by a backup");
    TempDir tmp;
    const auto file = tmp / "data" / "zorv.db";
    std::optional<AppState> state;
    {
      auto db = open_database(file);
      ASSERT_TRUE(db);
      state.emplace(std::move(*db));
    }
    ASSERT_TRUE((*lock_db(*state))->run("INSERT INTO settings VALUES ('before', 'v')"));
    // Truncating the WAL moves the 'before' row into the main file, so the copy below holds it.
    ASSERT_TRUE((*lock_db(*state))->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    std::filesystem::copy_file(file, tmp / "backup.db");
    if (deleted)
      for (const char* ext : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + ext);
    else
      std::filesystem::rename(tmp / "backup.db", file);
    // lock_db notices that the path no longer leads to the open file and refuses the lock with the
    // message below.
    const auto lock = lock_db(*state);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().text, "the database file " + file.string() +
                                     " was deleted or replaced while the program was running: restart the program "
                                     "to use the file there now");
    // The next start opens the file at the path as it is.
    state.reset();
    auto again = open_database(file);
    ASSERT_TRUE(again);
    // The deleted case reopens a new, empty file, so no settings rows; the restored copy still has
    // its one 'before' row.
    EXPECT_EQ(again->query<std::string>("SELECT key FROM settings")->size(), deleted ? 0u : 1u);
  }
}

// Parameters and rows of every type the wrapper binds and reads, through a real file.
struct Sample {
  // columns() ties the members in SELECT order so the wrapper fills a row by position.
  std::string text;
  std::int64_t number = 0;
  double real = 0;
  Blob bytes;
  std::optional<std::string> maybe;
  auto columns() { return std::tie(text, number, real, bytes, maybe); }
};

TEST(Statements, BindAllAndReadRowsBackByType) {
  TempDir tmp;
  auto db = open_database(tmp / "zorv.db");
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->exec("CREATE TABLE t (k INTEGER, text, number, real, bytes, maybe)"));
  // The explicit length keeps the leading NUL byte inside the two-byte value.
  const std::string blob("\x00\xff", 2);
  const std::optional<std::string> none;
  // Row 1: empty text, a negative integer, a double, the two-byte blob, and nullopt stored as
  // NULL.
  ASSERT_TRUE(db->run("INSERT INTO t VALUES (1, ?1, ?2, ?3, ?4, ?5)", "", -7, 0.25, Blob{blob}, std::nullopt));
  // Row 2: an unsigned integer, a float that 1.5 represents exactly, an empty Blob and an empty
  // optional.
  ASSERT_TRUE(db->run("INSERT INTO t VALUES (2, ?1, ?2, ?3, ?4, ?5)", std::string("é"), 9u, 1.5f, Blob{}, none));
  // Row 3: a string_view with an embedded NUL, the largest int64, and an engaged optional
  // string_view.
  ASSERT_TRUE(db->run("INSERT INTO t VALUES (3, ?1, ?2, ?3, ?4, ?5)", std::string_view("a\0b", 3),
                      std::numeric_limits<std::int64_t>::max(), -2.0, Blob{"z"}, std::optional<std::string_view>("m")));
  // Empty text still stores as text and an empty Blob still as a blob; only a disengaged optional
  // gives NULL.
  EXPECT_EQ(*db->query<std::string>("SELECT typeof(text) || typeof(bytes) || typeof(maybe) FROM t ORDER BY k"),
            (std::vector<std::string>{"textblobnull", "textblobnull", "textblobtext"}));

  auto rows = db->query<Sample>("SELECT text, number, real, bytes, maybe FROM t WHERE k >= ?1 ORDER BY k", 1);
  ASSERT_TRUE(rows) << rows.error().text;
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].text, "");
  EXPECT_EQ((*rows)[0].number, -7);
  EXPECT_EQ((*rows)[0].real, 0.25);
  EXPECT_EQ((*rows)[0].maybe, std::nullopt);
  EXPECT_EQ((*rows)[1].text, "é");
  EXPECT_EQ((*rows)[1].number, 9);
  EXPECT_EQ((*rows)[1].real, 1.5);
  EXPECT_EQ((*rows)[2].text, std::string("a\0b", 3));
  EXPECT_EQ((*rows)[2].number, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ((*rows)[2].maybe, "m");
  // Blob views end with their step: the bytes are checked while the row is current.
  auto st = db->prepare("SELECT text, number, real, bytes, maybe FROM t ORDER BY k");
  ASSERT_TRUE(st);
  std::vector<std::string> bytes;
  // each() returns how many rows it could not read, here none; the bytes are copied inside the
  // callback while the row is current.
  ASSERT_EQ(st->each<Sample>([&](Sample&& s) { bytes.emplace_back(s.bytes.bytes); }), 0u);
  EXPECT_EQ(bytes, (std::vector<std::string>{blob, "", "z"}));

  // Rows 1 and 2 stored NULL in maybe.
  EXPECT_EQ(*db->query_one<std::int64_t>("SELECT count(*) FROM t WHERE maybe IS NULL"), 2);
  // No matching row is a success holding nullopt, not an error.
  EXPECT_EQ(*db->query_one<std::string>("SELECT text FROM t WHERE k = ?1", 99), std::nullopt);
}

TEST(Statements, ParameterAndColumnCountsMustMatch) {
  auto db = Db::open(":memory:");
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->exec("CREATE TABLE t (a, b)"));
  // One value for two parameters is refused before the statement runs.
  const auto few = db->run("INSERT INTO t VALUES (?1, ?2)", "only one");
  ASSERT_FALSE(few);
  EXPECT_EQ(few.error(), AppError::db("the statement takes 2 parameters, 1 given"));
  // Too many values are refused as well.
  EXPECT_FALSE(db->run("INSERT INTO t VALUES (?1, ?2)", 1, 2, 3));
  // ?2 used twice is still two parameters.
  ASSERT_TRUE(db->run("INSERT INTO t VALUES (?1, ?2), (?2, ?1)", 1, 2));
  // Two result columns cannot be read into a one-column row.
  const auto wide = db->query<std::int64_t>("SELECT a, b FROM t");
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error(), AppError::db("the statement returns 2 columns, the row reads 1"));
  // The two-row insert stored (1, 2) and (2, 1), so column a reads 1 then 2.
  EXPECT_EQ(*db->query<std::int64_t>("SELECT a FROM t ORDER BY rowid"), (std::vector<std::int64_t>{1, 2}));
}

// A reused statement runs again with only the new values; nothing of the last run is left bound.
TEST(Statements, BindAllRewindsAStatementForTheNextRun) {
  auto db = Db::open(":memory:");
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->exec("CREATE TABLE t (a, b)"));
  auto insert = db->prepare("INSERT INTO t VALUES (?1, ?2)");
  ASSERT_TRUE(insert);
  for (int i = 1; i <= 3; ++i)
    ASSERT_TRUE(insert->bind_all(i, i % 2 ? std::optional<int>(i * 10) : std::nullopt) && insert->run());
  auto find = db->prepare("SELECT b FROM t WHERE a = ?1");
  ASSERT_TRUE(find);
  std::vector<std::optional<std::int64_t>> found;
  for (int i : {3, 2, 1}) {
    ASSERT_TRUE(find->bind_all(i));
    // next() gives an empty result when no row comes back; a row whose b is NULL gives an engaged
    // result holding nullopt.
    auto row = find->next<std::optional<std::int64_t>>();
    ASSERT_TRUE(row && *row);
    found.push_back(**row);
  }
  EXPECT_EQ(found, (std::vector<std::optional<std::int64_t>>{30, std::nullopt, 10}));
}

// NULL in a text column, bytes that are not UTF-8, text where a BLOB belongs: the row does not read.
TEST(Statements, UnreadableRowsAreLeftOutOrNamed) {
  auto db = Db::open(":memory:");
  ASSERT_TRUE(db);
  // Row 1 has a NULL note, which the optional allows; row 2 a NULL name; row 3 a note that is not
  // UTF-8; row 4 text in the bytes column; row 5 an empty blob, which reads.
  ASSERT_TRUE(db->exec("CREATE TABLE t (k, name, note, bytes);"
                       "INSERT INTO t VALUES (1, 'good', NULL, X'01'), (2, NULL, 'n', X'01'),"
                       "(3, 'ok', CAST(X'ff' AS TEXT), X'01'), (4, 'ok', 'n', 'text'), (5, 'also', 'n', X'')"));
  struct Row {
    std::string name;
    std::optional<std::string> note;
    Blob bytes;
    auto columns() { return std::tie(name, note, bytes); }
  };
  constexpr std::string_view sql = "SELECT name, note, bytes FROM t WHERE k >= ?1 ORDER BY k";
  auto rows = db->query<Row>(sql, 1);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].name, "good");
  EXPECT_EQ((*rows)[1].name, "also");
  auto st = db->prepare(sql, 1);
  ASSERT_TRUE(st);
  // each() skips rows 2, 3 and 4 and reports three unreadable rows, while query() above simply
  // returned the two readable ones.
  EXPECT_EQ(st->each<Row>([](Row&&) {}), 3u);

  const struct {
    std::int64_t from;
    UnreadableRow unreadable;
    std::string error;
  } cases[] = {
      {2, {}, "invalid column type at index 0"},
      {3, {}, "invalid column type at index 1"},
      {4, {}, "invalid column type at index 2"},
      {2, {"row is not text"}, "row is not text"},
  };
  for (const auto& c : cases) {
    // query_one reads the first row at or after from, so each case stops at one bad row; the error
    // names the failing column index unless the UnreadableRow given carries its own text.
    const auto one = db->query_one<Row>(c.unreadable, sql, c.from);
    ASSERT_FALSE(one) << c.error;
    EXPECT_EQ(one.error(), AppError::db(c.error));
  }
  EXPECT_EQ((*db->query_one<Row>(sql, 5))->name, "also");
}

}  // namespace
}  // namespace zorv
