#pragma once
// Saved chats: a plain store of the UI's conversations; their content is never looked inside.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/json_write.h"
#include "store/state.h"

namespace zorv {


struct ChatSummary {
  std::string id;
  std::string title;
  std::string updated_at;
  auto columns() { return std::tie(id, title, updated_at); }  // as a row is read
};

struct ChatRecord {
  std::string id;
  std::string project_path;
  std::string title;
  std::string blocks;  // the UI's JSON text, returned as a string
  std::string created_at;
  std::string updated_at;
  auto columns() { return std::tie(id, project_path, title, blocks, created_at, updated_at); }  // as a row is read
};

void to_json(Json& j, const ChatSummary& c);
void to_json(Json& j, const ChatRecord& c);
void write_json(JsonWriter& w, const std::vector<ChatSummary>& chats);  // the same text as Json(chats).dump()

// Newest first.
Result<std::vector<ChatSummary>> list_chats(AppState& state, std::string_view project_path);
Result<std::optional<ChatRecord>> get_chat(AppState& state, std::string_view id);
// Inserts, or updates title, blocks and updated_at of an existing chat (project and created_at stay).
Status save_chat(AppState& state, std::string_view id, std::string_view project_path, std::string_view title,
                 std::string_view blocks);
Status delete_chat(AppState& state, std::string_view id);

}  // namespace zorv
