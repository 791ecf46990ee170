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
  auto st = (*db)->prepare("SELECT id, title, updated_at FROM chats WHERE project_path = ?1 ORDER BY updated_at DESC");
  if (!st) return fail(st.error());
  if (auto b = st->bind(1, project_path); !b) return fail(b.error());
  std::vector<ChatSummary> out;
  for (;;) {
    // A failing step is an error, not a shorter list.
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    auto id = st->column_text(0);
    auto title = st->column_text(1);
    auto updated = st->column_text(2);
    if (id && title && updated) out.push_back({*id, *title, *updated});
  }
  return out;
}

Result<std::optional<ChatRecord>> get_chat(AppState& state, std::string_view id) {
  auto db = lock_db(state);
  if (!db) return fail(db.error());
  auto st = (*db)->prepare(
      "SELECT id, project_path, title, blocks, created_at, updated_at FROM chats WHERE id = ?1");
  if (!st) return fail(st.error());
  if (auto b = st->bind(1, id); !b) return fail(b.error());
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<ChatRecord>{};
  ChatRecord c;
  std::string* fields[] = {&c.id, &c.project_path, &c.title, &c.blocks, &c.created_at, &c.updated_at};
  for (int i = 0; i < 6; ++i) {
    auto v = st->column_text(i);
    if (!v) return fail(AppError::db("chat row holds a value that is not text"));
    *fields[i] = std::move(*v);
  }
  return std::optional<ChatRecord>(std::move(c));
}

Status save_chat(AppState& state, std::string_view id, std::string_view project_path, std::string_view title,
                 std::string_view blocks) {
  const std::string now = platform::rfc3339_now();
  auto db = lock_db(state);
  if (!db) return fail(db.error());
  auto st = (*db)->prepare(
      "INSERT INTO chats (id, project_path, title, blocks, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?5) "
      "ON CONFLICT(id) DO UPDATE SET title = excluded.title, blocks = excluded.blocks, updated_at = excluded.updated_at");
  if (!st) return fail(st.error());
  for (auto [i, v] : {std::pair{1, id}, {2, project_path}, {3, title}, {4, blocks}, {5, std::string_view(now)}})
    if (auto b = st->bind(i, v); !b) return b;
  return st->run();
}

Status delete_chat(AppState& state, std::string_view id) {
  auto db = lock_db(state);
  if (!db) return fail(db.error());
  auto st = (*db)->prepare("DELETE FROM chats WHERE id = ?1");
  if (!st) return fail(st.error());
  if (auto b = st->bind(1, id); !b) return b;
  return st->run();
}

}  // namespace zorv
