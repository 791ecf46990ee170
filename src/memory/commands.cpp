/*
 * Registers the six memory commands, each reading typed arguments from the request and replying
 * from the memory store. Listing, counting, deleting and clearing go straight to the store.
 * Searching and adding first build an embedding configuration from settings and embed text, so a
 * failed settings read fails them before any store access.
 */
#include "memory/commands.h"

#include "app/context.h"
#include "app/dispatch.h"
#include "memory/embeddings.h"
#include "memory/store.h"
#include "scanner/scanner.h"

namespace zorv::memory {

namespace {

// Embeds the query with a fresh client that application shutdown cancels, then recalls at most
// kSearchLimit memories of the project. Only a failed settings read or recall fails it, because
// embedding falls back to the local vector.
Result<std::vector<MemoryHit>> search(AppContext& ctx, std::string_view project, std::string_view query) {
  auto config = embedding_config(ctx.state, ctx.deployment);
  if (!config) return fail(config.error());
  platform::HttpClient client;
  return recall_memories(ctx.state, project, embed_text(client, *config, query, ctx.shutdown), kSearchLimit);
}

// A memory goes to the provider in every task that recalls it (and to its embeddings endpoint now):
// a secret written into one is masked as the memories a task leaves behind are.
Status add(AppContext& ctx, std::string_view project, std::string_view kind, std::string_view text) {
  auto config = embedding_config(ctx.state, ctx.deployment);
  if (!config) return fail(config.error());
  // Masking comes before embedding, so the stored text and the text sent to the endpoint are the
  // same masked string.
  const std::string masked = scanner::mask_secrets(text, scanner::kSecretMask);
  platform::HttpClient client;
  return insert_memory(ctx.state, project, kind, masked, "manual", embed_text(client, *config, masked, ctx.shutdown));
}

}  // namespace

void register_commands(CommandTable& t) {
  // An absent limit means kDefaultListLimit.
  t.add("memory_list", Mode::Sync, {text_arg("projectPath"), opt_usize_arg("limit")}, [](AppContext& ctx, const Args& a) {
    return reply_written(list_memories(ctx.state, a.text("projectPath"), a.opt_usize("limit").value_or(kDefaultListLimit)),
                         1 << 16);
  });
  t.add("memory_count", Mode::Sync, {text_arg("projectPath")}, [](AppContext& ctx, const Args& a) {
    return reply_result(count_memories(ctx.state, a.text("projectPath")));
  });
  // Search and add embed text and so may wait on the network; they are the two registered Async.
  t.add("memory_search", Mode::Async, {text_arg("projectPath"), text_arg("query")}, [](AppContext& ctx, const Args& a) {
    return reply_result(search(ctx, a.text("projectPath"), a.text("query")));
  });
  t.add("memory_add", Mode::Async, {text_arg("projectPath"), text_arg("kind"), text_arg("text")},
        [](AppContext& ctx, const Args& a) {
          return reply_unit(add(ctx, a.text("projectPath"), a.text("kind"), a.text("text")));
        });
  // Deletes by id alone, whatever project the memory belongs to.
  t.add("memory_delete", Mode::Sync, {text_arg("id")},
        [](AppContext& ctx, const Args& a) { return reply_unit(delete_memory(ctx.state, a.text("id"))); });
  t.add("memory_clear", Mode::Sync, {text_arg("projectPath")},
        [](AppContext& ctx, const Args& a) { return reply_unit(clear_memories(ctx.state, a.text("projectPath"))); });
}

}  // namespace zorv::memory
