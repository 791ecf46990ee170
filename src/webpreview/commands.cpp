// The Flutter-run commands: start a run (answers once the app is served or launched), hot-restart it,
// stop it.
#include "webpreview/commands.h"

#include "app/context.h"
#include "app/dispatch.h"
#include "webpreview/flutter_run.h"

namespace zorv::webpreview {

void register_commands(CommandTable& t) {
  t.add("flutter_run_start", Mode::Async, {text_arg("projectPath"), text_arg("device")},
        [](AppContext& ctx, const Args& a) {
          return reply_result(
              start_flutter_run(*ctx.previews, ctx.runtime, ctx.events, a.text("projectPath"), a.text("device")));
        });
  t.add("flutter_run_reload", Mode::Sync, {text_arg("projectPath")}, [](AppContext& ctx, const Args& a) {
    return reply_unit(reload_flutter_run(*ctx.previews, a.text("projectPath")));
  });
  t.add("flutter_run_stop", Mode::Sync, {text_arg("projectPath")}, [](AppContext& ctx, const Args& a) {
    stop_flutter_run(*ctx.previews, ctx.runtime, a.text("projectPath"));
    return Reply::resolve(nullptr);
  });
}

}  // namespace zorv::webpreview
