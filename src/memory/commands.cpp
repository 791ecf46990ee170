#include "memory/commands.h"

#include "app/context.h"
#include "app/dispatch.h"
#include "memory/embeddings.h"
#include "memory/store.h"

namespace zorv::memory {

namespace {

Result<std::vector<MemoryHit>> search(AppContext& ctx, std::string_view project, std::string_view query) {
  auto config = embedding_config(ctx.state, ctx.deployment);
  if (!config) return fail(config.error());
  platform::HttpClient client;
  return recall_memories(ctx.state, project, embed_text(client, *config, query, ctx.shutdown), kSearchLimit);
}

Status add(AppContext& ctx, std::string_view project, std::string_view kind, std::string_view text) {
  auto config = embedding_config(ctx.state, ctx.deployment);
  if (!config) return fail(config.error());
  platform::HttpClient client;
  return insert_memory(ctx.state, project, kind, text, "manual", embed_text(client, *config, text, ctx.shutdown));
}

}  // namespace

void register_commands(CommandTable& t) {
  t.add("memory_list", Mode::Sync, {text_arg("projectPath"), opt_usize_arg("limit")}, [](AppContext& ctx, const Args& a) {
    return reply_written(list_memories(ctx.state, a.text("projectPath"), a.opt_usize("limit").value_or(kDefaultListLimit)),
                         1 << 16);
  });
  t.add("memory_count", Mode::Sync, {text_arg("projectPath")}, [](AppContext& ctx, const Args& a) {
    return reply_result(count_memories(ctx.state, a.text("projectPath")));
  });
  t.add("memory_search", Mode::Async, {text_arg("projectPath"), text_arg("query")}, [](AppContext& ctx, const Args& a) {
    return reply_result(search(ctx, a.text("projectPath"), a.text("query")));
  });
  t.add("memory_add", Mode::Async, {text_arg("projectPath"), text_arg("kind"), text_arg("text")},
        [](AppContext& ctx, const Args& a) {
          return reply_unit(add(ctx, a.text("projectPath"), a.text("kind"), a.text("text")));
        });
  t.add("memory_delete", Mode::Sync, {text_arg("id")},
        [](AppContext& ctx, const Args& a) { return reply_unit(delete_memory(ctx.state, a.text("id"))); });
  t.add("memory_clear", Mode::Sync, {text_arg("projectPath")},
        [](AppContext& ctx, const Args& a) { return reply_unit(clear_memories(ctx.state, a.text("projectPath"))); });
}

}  // namespace zorv::memory
