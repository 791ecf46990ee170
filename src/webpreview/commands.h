#pragma once
// The Flutter-run commands: flutter_run_start, flutter_run_reload and flutter_run_stop.
namespace zorv {
class CommandTable;
}

namespace zorv::webpreview {

void register_commands(CommandTable& table);

}  // namespace zorv::webpreview
