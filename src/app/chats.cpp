/*
 * Reads and writes the chats table and turns its rows into JSON for the UI. Each function takes
 * the handle from lock_db for a single statement, and either a lock failure or a failing statement
 * comes back as an error. The blocks text is stored and returned as a string and is never parsed.
 */
#include "app/chats.h"

#include "app/context.h"
#include "platform/clock.h"

namespace zorv {

void to_json(Json& j, const ChatSummary& c) {
  j = Json::object();
  j["id"] = c.id;
  j["title"] = c.title;
  j["updated_at"] = c.updated_at;
}

// Writes the same members in the same order as to_json for each summary, straight to the writer,
// without building a Json tree.
void write_json(JsonWriter& w, const std::vector<ChatSummary>& chats) {
  w.begin_array();
  for (const auto& c : chats)
    w.begin_object().field("id", c.id).field("title", c.title).field("updated_at", c.updated_at).end_object();
  w.end_array();
}

void to_json(Json& j, const ChatRecord& c) {
  j = Json::object();
  j["id"] = c.id;
  j["project_path"] = c.project_path;
  j["title"] = c.title;
  j["blocks"] = c.blocks;
  j["created_at"] = c.created_at;
  j["updated_at"] = c.updated_at;
}

Result<std::vector<ChatSummary>> list_chats(AppState& state, std::string_view project_path) {
  auto db = lock_db(state);
  if (!db) return fail(db.error());
  // A failing step is an error, not a shorter list.
  return (*db)->query<ChatSummary>(
      "SELECT id, title, updated_at FROM chats WHERE project_path = ?1 ORDER BY updated_at DESC", project_path);
}

Result<std::optional<ChatRecord>> get_chat(AppState& state, std::string_view id) {
  auto db = lock_db(state);
  if (!db) return fail(db.error());
  // No row with the id gives an empty optional; a row whose columns cannot be read as text fails
  // with the given message.
  return (*db)->query_one<ChatRecord>(
      UnreadableRow{"chat row holds a value that is not text"},
      "SELECT id, project_path, title, blocks, created_at, updated_at FROM chats WHERE id = ?1", id);
}

Status save_chat(AppState& state, std::string_view id, std::string_view project_path, std::string_view title,
                 std::string_view blocks) {
  // The time is read before the lock is taken. It is bound once as ?5 for both created_at and
  // updated_at, and on conflict only updated_at takes it, so the first save's created_at stays.
  const std::string now = platform::rfc3339_now();
  auto db = lock_db(state);
  if (!db) return fail(db.error());
  return (*db)->run(
      "INSERT INTO chats (id, project_path, title, blocks, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?5) "
      "ON CONFLICT(id) DO UPDATE SET title = excluded.title, blocks = excluded.blocks, updated_at = excluded.updated_at",
      id, project_path, title, blocks, now);
}

Status delete_chat(AppState& state, std::string_view id) {
  auto db = lock_db(state);
  if (!db) return fail(db.error());
  return (*db)->run_forgetting("DELETE FROM chats WHERE id = ?1", id);
}

}  // namespace zorv
