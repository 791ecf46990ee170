/*
 * Registers analyze_project, which runs the project scan synchronously on the projectPath argument
 * and replies with its result.
 */
#include "brain/commands.h"

#include "app/context.h"
#include "app/dispatch.h"
#include "brain/brain.h"

namespace zorv::brain {

void register_commands(CommandTable& t) {
  t.add("analyze_project", Mode::Sync, {text_arg("projectPath")},
        [](AppContext&, const Args& a) { return reply_written(scan_project_brain(a.text("projectPath"))); });
}

}  // namespace zorv::brain
