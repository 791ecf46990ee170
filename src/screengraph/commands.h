#pragma once
// screen_graph_get, screen_graph_build.
namespace zorv {
class CommandTable;
}

namespace zorv::screengraph {

void register_commands(CommandTable& table);

}  // namespace zorv::screengraph
