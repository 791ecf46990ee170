#include "screengraph/commands.h"

#include "app/context.h"
#include "app/dispatch.h"
#include "screengraph/builder.h"
#include "screengraph/model.h"

namespace zorv::screengraph {

void register_commands(CommandTable& t) {
  t.add("screen_graph_get", Mode::Sync, {text_arg("projectPath")}, [](AppContext&, const Args& a) {
    auto loaded = load_screen_graph(a.text("projectPath"));
    if (!loaded) return reply_error(loaded.error());
    return Reply::resolve(*loaded ? Json(**loaded) : Json(nullptr));
  });
  t.add("screen_graph_build", Mode::Sync, {text_arg("projectPath")},
        [](AppContext&, const Args& a) { return reply_result(build_screen_graph(a.text("projectPath"))); });
}

}  // namespace zorv::screengraph
