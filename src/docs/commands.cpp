/*
 * Registers the two docs commands. docs_index runs asynchronously: it builds an IndexRun from the
 * app context and indexes the project's pinned packages. docs_status runs synchronously and
 * returns the stored counts for a project path.
 */
#include "docs/commands.h"

#include "app/context.h"
#include "app/dispatch.h"
#include "docs/index.h"

namespace zorv::docs {

namespace {

Registries registries_of(const Deployment& d) { return {d.pub_registry_url, d.npm_registry_url, d.npm_site_url}; }

Result<DocsStatus> index(AppContext& ctx, std::string_view project_path) {
  auto embed = memory::embedding_config(ctx.state, ctx.deployment);
  // Without an embedding configuration nothing is fetched, and the command fails with that error.
  if (!embed) return fail(embed.error());
  platform::HttpClient client;
  // The empty braces take FetchLimits' defaults: 10 s to connect, 60 s in all and a 64 MB body.
  IndexRun run{ctx.state, ctx.events, client, registries_of(ctx.deployment), std::move(*embed), {}, ctx.shutdown};
  return index_project_docs(run, project_path);
}

}  // namespace

void register_commands(CommandTable& t) {
  t.add("docs_index", Mode::Async, {text_arg("projectPath")},
        [](AppContext& ctx, const Args& a) { return reply_result(index(ctx, a.text("projectPath"))); });
  t.add("docs_status", Mode::Sync, {text_arg("projectPath")}, [](AppContext& ctx, const Args& a) {
    return reply_result(docs_status_counts(ctx.state, a.text("projectPath")));
  });
}

}  // namespace zorv::docs
