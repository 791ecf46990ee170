/*
 * Tests the chat commands through the app dispatcher with the clock pinned: saving, listing per
 * project newest first, reading, and deleting. They check the exact JSON shapes, including how the
 * fraction of a second appears in timestamps, that rows which cannot be read are skipped or
 * reported as database errors, and how replies encode results and errors. The last test stores a
 * long text in a chat or memory, deletes it through each delete command, and searches the database
 * file and its WAL file for a word from it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/chats.h"
#include "memory/store.h"
#include "store/settings.h"
#include "platform/clock.h"
#include "support/app_fixture.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

using namespace std::chrono;
using testing::AppFixture;

// Pins the platform clock for the life of the object and unpins it on destruction, so later tests
// see real time. set moves the pinned instant between saves.
struct PinnedClock {
  explicit PinnedClock(platform::SysTime t) { platform::pin_clock_for_tests(t); }
  ~PinnedClock() { platform::pin_clock_for_tests(std::nullopt); }
  void set(platform::SysTime t) { platform::pin_clock_for_tests(t); }
};

// A fixed start instant. Every expected timestamp below is this value plus an offset.
const platform::SysTime kT0 = sys_days(2024y / 5 / 1) + hours(10);

// EXPECT only records a failure, so a failed save lets the test continue. The reply value is
// returned so callers can check it.
Json save(AppFixture& app, const char* id, const char* project, const char* title, const char* blocks) {
  const Reply r = app.call("chat_save", {{"id", id}, {"projectPath", project}, {"title", title}, {"blocks", blocks}});
  EXPECT_TRUE(r.ok) << r.value.dump();
  return r.value;
}

TEST(Chats, SaveListGetAndDelete) {
  AppFixture app;
  PinnedClock clock(kT0);
  // An empty listing is an empty array, not null.
  EXPECT_EQ(app.call("chats_list", {{"projectPath", "/p"}}).value, Json::array());
  EXPECT_EQ(save(app, "a", "/p", "First", "[]"), nullptr);
  // The 250 ms step appears as a ".250" fraction in updated_at, while the save at the whole second
  // carries no fraction.
  clock.set(kT0 + milliseconds(250));
  save(app, "b", "/p", "Second", "[{\"k\":1}]");
  clock.set(kT0 + seconds(1));
  save(app, "other", "/q", "Elsewhere", "[]");

  // Newest first; fields in their fixed order.
  EXPECT_EQ(app.call("chats_list", {{"projectPath", "/p"}}).value.dump(),
            R"([{"id":"b","title":"Second","updated_at":"2024-05-01T10:00:00.250+00:00"},)"
            R"({"id":"a","title":"First","updated_at":"2024-05-01T10:00:00+00:00"}])");
  EXPECT_EQ(app.call("chat_get", {{"id", "a"}}).value.dump(),
            R"({"id":"a","project_path":"/p","title":"First","blocks":"[]",)"
            R"("created_at":"2024-05-01T10:00:00+00:00","updated_at":"2024-05-01T10:00:00+00:00"})");
  // A missing chat is not an error: the reply is ok with a null value.
  EXPECT_EQ(app.call("chat_get", {{"id", "missing"}}).value, nullptr);
  EXPECT_TRUE(app.call("chat_get", {{"id", "missing"}}).ok);

  EXPECT_EQ(app.call("chat_delete", {{"id", "missing"}}).value, nullptr);
  EXPECT_EQ(app.call("chat_delete", {{"id", "b"}}).value, nullptr);
  EXPECT_EQ(app.call("chat_get", {{"id", "b"}}).value, nullptr);
  EXPECT_EQ(app.call("chats_list", {{"projectPath", "/p"}}).value.size(), 1u);
  // Project paths match exactly, so "/p/" is a different project from "/p".
  EXPECT_EQ(app.call("chats_list", {{"projectPath", "/p/"}}).value, Json::array());
}

TEST(Chats, SavingAgainKeepsCreationTimeAndProject) {
  AppFixture app;
  PinnedClock clock(kT0);
  save(app, "a", "/p", "Old", "[1]");
  // The fraction's width follows the finest nonzero unit. 1500 µs prints as ".001500" (6 digits)
  // and 7 ns as ".000000007" (9 digits).
  clock.set(kT0 + microseconds(1500));
  save(app, "b", "/p", "B", "[]");
  clock.set(kT0 + seconds(5) + nanoseconds(7));
  // The second save keeps the first project and created_at. It stores the title untrimmed and
  // stores blocks as opaque text, even when that text is not JSON.
  save(app, "a", "/elsewhere", "  New title ", "not json");

  const Json a = app.call("chat_get", {{"id", "a"}}).value;
  EXPECT_EQ(a["project_path"], "/p");
  EXPECT_EQ(a["title"], "  New title ");
  EXPECT_EQ(a["blocks"], "not json");
  EXPECT_EQ(a["created_at"], "2024-05-01T10:00:00+00:00");
  EXPECT_EQ(a["updated_at"], "2024-05-01T10:00:05.000000007+00:00");
  const Json list = app.call("chats_list", {{"projectPath", "/p"}}).value;
  ASSERT_EQ(list.size(), 2u);
  // The re-saved chat now has the newest updated_at, so it is listed first.
  EXPECT_EQ(list[0]["id"], "a");
  EXPECT_EQ(list[1]["updated_at"], "2024-05-01T10:00:00.001500+00:00");
  EXPECT_EQ(app.call("chats_list", {{"projectPath", "/elsewhere"}}).value, Json::array());
}

// Rows whose columns are not text: listing leaves them out, reading one is a database error.
TEST(Chats, UnreadableRows) {
  AppFixture app;
  save(app, "good", "/p", "Good", "[]");
  {
    // The lock is held only inside this block, and the commands below take it themselves.
    auto db = lock_db(app.ctx().state);
    ASSERT_TRUE(db);
    // Writes blob values directly into text columns: a chat title, a setting's value, and a
    // setting's key.
    ASSERT_TRUE((*db)->exec("INSERT INTO chats VALUES ('bad', '/p', X'ff00', '[]', 't', 't');"
                            "INSERT INTO settings VALUES ('bad.blob', X'00'), (X'01', 'blob key')"));
  }
  const Json list = app.call("chats_list", {{"projectPath", "/p"}}).value;
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], "good");
  const Reply r = app.call("chat_get", {{"id", "bad"}});
  EXPECT_FALSE(r.ok);
  ASSERT_TRUE(r.value.is_object());
  EXPECT_TRUE(r.value["message"].get<std::string>().starts_with("database error: ")) << r.value.dump();
  const Json settings = app.call("get_settings").value;
  // Both blob settings rows are left out of the reply. Only the readable settings are counted.
  EXPECT_EQ(settings.size(), 7u) << settings.dump();
}

TEST(Replies, ShapesOfResultsAndErrors) {
  EXPECT_EQ(reply_unit({}).value, nullptr);
  EXPECT_EQ(reply_json(std::optional<std::string>()).value, nullptr);
  // An empty optional becomes null, but an empty string stays a string.
  EXPECT_EQ(reply_json(std::optional<std::string>("")).value, "");
  const Reply failed = reply_unit(fail("C:\\path \"x\""));
  EXPECT_FALSE(failed.ok);
  // Error replies are objects with one "message" field, and backslashes and quotes are escaped by
  // the JSON dump.
  EXPECT_EQ(failed.value.dump(), R"({"message":"C:\\path \"x\""})");
  EXPECT_EQ(app_error_display(AppError::io(std::make_error_code(std::errc::no_such_file_or_directory))),
            "io error: No such file or directory (os error 2)");
  EXPECT_EQ(app_error_debug(AppError::message("m")), "Message(\"m\")");

  testing::TempDir tmp;
  auto db = Db::open(tmp / "x.db");
  ASSERT_TRUE(db);
  ASSERT_TRUE(migrate_schema(*db));
  ASSERT_TRUE(db->exec("INSERT INTO projects (id, name, path, created_at) VALUES ('1', 'a', '/p', 't')"));
  // A second project with the same path breaks the UNIQUE constraint on projects.path. The message
  // carries SQLite's text after "database error: ".
  auto dup = db->exec("INSERT INTO projects (id, name, path, created_at) VALUES ('2', 'b', '/p', 't')");
  ASSERT_FALSE(dup);
  EXPECT_EQ(error_to_json_message(dup.error()), Json({{"message", "database error: UNIQUE constraint failed: projects.path"}}));
}

// What the user deleted is gone from the files on disk too, not only from the listings: a chat or a
// memory may hold what was pasted into it by mistake.
TEST(Forgetting, DeletedChatsAndMemoriesLeaveNoTextInTheDatabaseFiles) {
  // Each case stores the text with `keep`, then removes it with the command that case covers.
  const struct {
    const char* what;
    std::function<void(AppFixture&, const std::string&)> keep;
    std::function<void(AppFixture&)> forget;
  } cases[] = {
      {"a chat",
       [](AppFixture& app, const std::string& text) { save(app, "c1", "/p", "Chat", ("[\"" + text + "\"]").c_str()); },
       [](AppFixture& app) { EXPECT_TRUE(app.call("chat_delete", {{"id", "c1"}}).ok); }},
      {"a memory",
       [](AppFixture& app, const std::string& text) {
         ASSERT_TRUE(memory::insert_memory(app.ctx().state, "/p", "note", text, "chat", memory::Vector(8, 0.5f)));
       },
       [](AppFixture& app) {
         const std::string id = app.call("memory_list", {{"projectPath", "/p"}}).value.at(0)["id"];
         EXPECT_TRUE(app.call("memory_delete", {{"id", id}}).ok);
       }},
      {"a project's memories",
       [](AppFixture& app, const std::string& text) {
         ASSERT_TRUE(memory::insert_memory(app.ctx().state, "/p", "note", text, "chat", memory::Vector(8, 0.5f)));
       },
       [](AppFixture& app) { EXPECT_TRUE(app.call("memory_clear", {{"projectPath", "/p"}}).ok); }},
  };
  // Each case uses a fresh app, so one case's text cannot turn up in another case's files.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AppFixture app;
    // Long enough to need pages of its own, as a pasted log does.
    std::string text = "the staging password is hunter2-";
    while (text.size() < 20000) text += "and more of the pasted log ";
    c.keep(app, text);
    c.forget(app);
    // Checks both the main file and its WAL. A file that does not exist is skipped. Any surviving
    // copy of the distinctive word fails the case.
    for (const char* file : {"zorv.db", "zorv.db-wal"}) {
      const auto path = app.data_dir() / file;
      if (!std::filesystem::exists(path)) continue;
      EXPECT_EQ(testing::read_file(path).find("hunter2"), std::string::npos) << file;
    }
  }
}

}  // namespace
}  // namespace zorv
