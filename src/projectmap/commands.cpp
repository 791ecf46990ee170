/*
 * Registers the two synchronous map commands, each answering the project map as JSON text in the
 * whole view or by folder. Both check the "view" argument before touching the disk, so an unknown
 * view is refused without reading or building anything.
 */
#include "projectmap/commands.h"

#include "app/context.h"
#include "app/dispatch.h"
#include "projectmap/builder.h"
#include "projectmap/folder_view.h"
#include "projectmap/model.h"

namespace zorv::projectmap {

void register_commands(CommandTable& t) {
  t.add("project_map_get", Mode::Sync, {text_arg("projectPath"), opt_text_arg("view")}, [](AppContext&, const Args& a) {
    auto view = map_view_named(a.opt_text("view"));
    if (!view) return reply_error(view.error());
    auto loaded = load_project_map(a.text("projectPath"));
    if (!loaded) return reply_error(loaded.error());
    // No map has been saved for this project yet, so the answer is null rather than an error.
    if (!*loaded) return Reply::resolve(nullptr);
    return Reply::resolve_text(map_view_text(**loaded, *view));
  });
  t.add("project_map_build", Mode::Sync, {text_arg("projectPath"), opt_text_arg("view")}, [](AppContext&, const Args& a) {
    auto view = map_view_named(a.opt_text("view"));
    if (!view) return reply_error(view.error());
    // The whole view answers the saved text as it is, rather than writing the built map out a
    // second time.
    if (*view == MapView::Whole) {
      auto text = build_project_map_text(a.text("projectPath"));
      return text ? Reply::resolve_text(std::move(*text)) : reply_error(text.error());
    }
    auto built = build_project_map(a.text("projectPath"));
    return built ? Reply::resolve_text(map_view_text(*built, *view)) : reply_error(built.error());
  });
}

}  // namespace zorv::projectmap
