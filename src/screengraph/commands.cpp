#include "screengraph/commands.h"

#include "app/context.h"
#include "app/dispatch.h"
#include "screengraph/builder.h"
#include "screengraph/model.h"

namespace zorv::screengraph {

void register_commands(CommandTable& t) {
  // Both answer the graph file's text as it is: a large graph is never built as a document.
  t.add("screen_graph_get", Mode::Sync, {text_arg("projectPath")}, [](AppContext&, const Args& a) {
    auto text = load_screen_graph_text(a.text("projectPath"));
    if (!text) return reply_error(text.error());
    return *text ? Reply::resolve_text(std::move(**text)) : Reply::resolve(nullptr);
  });
  t.add("screen_graph_build", Mode::Sync, {text_arg("projectPath")}, [](AppContext&, const Args& a) {
    auto text = build_screen_graph_text(a.text("projectPath"));
    return text ? Reply::resolve_text(std::move(*text)) : reply_error(text.error());
  });
}

}  // namespace zorv::screengraph
