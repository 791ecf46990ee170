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
    if (!*loaded) return Reply::resolve(nullptr);
    return Reply::resolve_text(valid_json_text(write_project_map_json(**loaded)));
  });
  t.add("project_map_build", Mode::Sync, {text_arg("projectPath")}, [](AppContext&, const Args& a) {
    auto text = build_project_map_text(a.text("projectPath"));
    return text ? Reply::resolve_text(std::move(*text)) : reply_error(text.error());
  });
}

}  // namespace zorv::projectmap
