#include "screengraph/commands.h"

#include "app/context.h"
#include "app/dispatch.h"
#include "screengraph/builder.h"
#include "screengraph/model.h"

namespace zorv::screengraph {

namespace {

WidgetTrees trees_arg(const Args& a) { return a.opt_flag("widgetTrees").value_or(true) ? WidgetTrees::Kept : WidgetTrees::LeftOut; }

Reply text_or_null(Result<std::optional<std::string>> text) {
  if (!text) return reply_error(text.error());
  return *text ? Reply::resolve_text(std::move(**text)) : Reply::resolve(nullptr);
}

}  // namespace

void register_commands(CommandTable& t) {
  // These answer the graph file's text as it is, or pieces cut from it: a large graph is never
  // built as a document. "widgetTrees": false leaves every preview's widget tree out (the window
  // draws cards from the rest and reads one screen's tree when it is picked).
  t.add("screen_graph_get", Mode::Sync, {text_arg("projectPath"), opt_bool_arg("widgetTrees")}, [](AppContext&, const Args& a) {
    return text_or_null(load_screen_graph_text(a.text("projectPath"), trees_arg(a)));
  });
  t.add("screen_graph_build", Mode::Sync, {text_arg("projectPath"), opt_bool_arg("widgetTrees")}, [](AppContext&, const Args& a) {
    auto text = build_screen_graph_text(a.text("projectPath"));
    if (!text) return reply_error(text.error());
    if (trees_arg(a) == WidgetTrees::LeftOut)
      if (auto cut = screen_graph_json_without_trees(*text)) return Reply::resolve_text(std::move(*cut));
    return Reply::resolve_text(std::move(*text));
  });
  t.add("screen_widget_tree", Mode::Sync, {text_arg("projectPath"), text_arg("name")}, [](AppContext&, const Args& a) {
    return text_or_null(load_widget_tree_text(a.text("projectPath"), a.text("name")));
  });
}

}  // namespace zorv::screengraph
