/*
 * Builds the table of every command the UI can call. The core's own commands are added here, then
 * each module adds its own through its register_commands. Each core command is synchronous,
 * declares its arguments by key, and turns a store or project result into a Reply through
 * reply_result, reply_unit or reply_written. CommandTable::add aborts on a duplicate, so every
 * name must be unique across all modules.
 */
#include "app/commands.h"

#include "agent/commands.h"
#include "app/chats.h"
#include "app/context.h"
#include "app/projects.h"
#include "auth/commands.h"
#include "backend/commands.h"
#include "blueprint/commands.h"
#include "brain/commands.h"
#include "devices/commands.h"
#include "docs/commands.h"
#include "files/commands.h"
#include "git/commands.h"
#include "memory/commands.h"
#include "projectmap/commands.h"
#include "screengraph/commands.h"
#include "store/settings.h"
#include "scanner/commands.h"
#include "test_agent/commands.h"
#include "toolchain/commands.h"
#include "webpreview/commands.h"
#include "vault/commands.h"
#include "worker/commands.h"

namespace zorv {

namespace {

// The core's own commands: settings, saved chats and the projects registry.
void register_core_commands(CommandTable& t) {
  t.add("get_settings", Mode::Sync, {}, [](AppContext& ctx, const Args&) { return reply_result(all_settings(ctx.state)); });
  // Keys must match exactly what the body reads: Args throws ArgMisuse for a key that was not
  // declared or is read as another kind.
  t.add("set_setting", Mode::Sync, {text_arg("key"), text_arg("value")}, [](AppContext& ctx, const Args& a) {
    return reply_unit(put_setting(ctx.state, a.text("key"), a.text("value")));
  });

  // Argument keys are the UI's names, such as projectPath, not the C++ parameter names.
  t.add("chats_list", Mode::Sync, {text_arg("projectPath")}, [](AppContext& ctx, const Args& a) {
    return reply_written(list_chats(ctx.state, a.text("projectPath")));
  });
  t.add("chat_get", Mode::Sync, {text_arg("id")}, [](AppContext& ctx, const Args& a) {
    auto r = get_chat(ctx.state, a.text("id"));
    if (!r) return reply_error(r.error());
    // A missing chat resolves to JSON null rather than an error, so the UI can tell not-found from
    // a failed read.
    return Reply::resolve(*r ? Json(**r) : Json(nullptr));
  });
  t.add("chat_save", Mode::Sync, {text_arg("id"), text_arg("projectPath"), text_arg("title"), text_arg("blocks")},
        [](AppContext& ctx, const Args& a) {
          // The same call both creates and updates, so the UI never checks first whether the chat
          // exists.
          return reply_unit(save_chat(ctx.state, a.text("id"), a.text("projectPath"), a.text("title"), a.text("blocks")));
        });
  t.add("chat_delete", Mode::Sync, {text_arg("id")},
        [](AppContext& ctx, const Args& a) { return reply_unit(delete_chat(ctx.state, a.text("id"))); });

  t.add("import_project", Mode::Sync, {text_arg("path")},
        [](AppContext& ctx, const Args& a) { return reply_result(import_project(ctx, a.text("path"))); });
  t.add("list_projects", Mode::Sync, {}, [](AppContext& ctx, const Args&) { return reply_result(list_projects(ctx)); });
  t.add("remove_project", Mode::Sync, {text_arg("id")},
        [](AppContext& ctx, const Args& a) { return reply_unit(remove_project(ctx, a.text("id"))); });
  t.add("open_project", Mode::Sync, {text_arg("id")},
        [](AppContext& ctx, const Args& a) { return reply_unit(open_project(ctx, a.text("id"))); });
  t.add("projects_base_dir", Mode::Sync, {},
        [](AppContext& ctx, const Args&) { return reply_result(projects_base_dir(ctx)); });
  // Resolves null unconditionally; the reply says nothing of whether the URL was opened.
  t.add("open_url", Mode::Sync, {text_arg("url")}, [](AppContext&, const Args& a) {
    open_url(a.text("url"));
    return Reply::resolve(nullptr);
  });
}

}  // namespace

// Core commands go in first and each module adds to the same table after them. A name already
// taken aborts the program while the table is built, before any command can run.
CommandTable build_command_table() {
  CommandTable t;
  register_core_commands(t);
  worker::register_commands(t);
  files::register_commands(t);
  git::register_commands(t);
  toolchain::register_commands(t);
  projectmap::register_commands(t);
  screengraph::register_commands(t);
  vault::register_commands(t);
  scanner::register_commands(t);
  agent::register_commands(t);
  devices::register_commands(t);
  memory::register_commands(t);
  docs::register_commands(t);
  auth::register_commands(t);
  webpreview::register_commands(t);
  blueprint::register_commands(t);
  brain::register_commands(t);
  backend::register_commands(t);
  test_agent::register_commands(t);
  return t;
}

}  // namespace zorv
