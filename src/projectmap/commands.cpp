#include "projectmap/commands.h"

#include "app/context.h"
#include "app/dispatch.h"
#include "projectmap/builder.h"
#include "projectmap/model.h"

namespace zorv::projectmap {

void register_commands(CommandTable& t) {
  t.add("project_map_get", Mode::Sync, {text_arg("projectPath")}, [](AppContext&, const Args& a) {
    auto loaded = load_project_map(a.text("projectPath"));
    if (!loaded) return reply_error(loaded.error());
    if (!*loaded) return Reply::resolve(Json(nullptr));
    return Reply::resolve(Json(**loaded));
  });
  t.add("project_map_build", Mode::Sync, {text_arg("projectPath")},
        [](AppContext&, const Args& a) { return reply_result(build_project_map(a.text("projectPath"))); });
}

}  // namespace zorv::projectmap
