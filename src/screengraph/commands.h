#pragma once
// screen_graph_get, screen_graph_build, screen_widget_tree.
namespace zorv {
class CommandTable;
}

namespace zorv::screengraph {

void register_commands(CommandTable& table);

}  // namespace zorv::screengraph
