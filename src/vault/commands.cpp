/*
 * Registers the vault's eight commands with the dispatch table. Each command is synchronous, and
 * each lambda passes its arguments to the vault function on the context's state and vault. Results
 * that carry a value go out through reply_result, and status-only results go through reply_unit.
 * Passphrases and secret values are declared as secret text arguments, while names, labels and ids
 * are plain text.
 */
#include "vault/commands.h"

#include "app/context.h"
#include "app/dispatch.h"
#include "vault/vault.h"

namespace zorv::vault {

void register_commands(CommandTable& t) {
  t.add("vault_status", Mode::Sync, {},
        [](AppContext& ctx, const Args&) { return reply_result(vault_status(ctx.state, ctx.vault)); });
  t.add("vault_setup", Mode::Sync, {secret_text_arg("passphrase")}, [](AppContext& ctx, const Args& a) {
    return reply_unit(vault_setup(ctx.state, ctx.vault, a.text("passphrase")));
  });
  t.add("vault_unlock", Mode::Sync, {secret_text_arg("passphrase")}, [](AppContext& ctx, const Args& a) {
    return reply_unit(vault_unlock(ctx.state, ctx.vault, a.text("passphrase")));
  });
  t.add("vault_lock", Mode::Sync, {}, [](AppContext& ctx, const Args&) {
    // Locking cannot fail, so the reply resolves with null directly.
    vault_lock(ctx.vault);
    return Reply::resolve(nullptr);
  });
  // When projectPath is missing, the listing shows the global entries only.
  t.add("vault_list", Mode::Sync, {opt_text_arg("projectPath")}, [](AppContext& ctx, const Args& a) {
    return reply_result(list_vault_entries(ctx.state, a.opt_text("projectPath")));
  });
  t.add("vault_upsert", Mode::Sync,
        {text_arg("name"), secret_text_arg("value"), text_arg("label"), opt_text_arg("projectPath")},
        [](AppContext& ctx, const Args& a) {
          return reply_unit(vault_store_secret(ctx.state, ctx.vault, a.text("name"), a.text("value"), a.text("label"),
                                               a.opt_text("projectPath")));
        });
  t.add("vault_reveal", Mode::Sync, {text_arg("id")}, [](AppContext& ctx, const Args& a) {
    return reply_result(get_vault_value(ctx.state, ctx.vault, a.text("id")));
  });
  // Deleting takes no vault state, so it works while the vault is locked.
  t.add("vault_delete", Mode::Sync, {text_arg("id")},
        [](AppContext& ctx, const Args& a) { return reply_unit(vault_delete(ctx.state, a.text("id"))); });
}

}  // namespace zorv::vault
