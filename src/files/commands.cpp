#include "files/commands.h"

#include "app/context.h"
#include "app/dispatch.h"
#include "files/editor.h"
#include "files/tree.h"

namespace zorv::files {

void register_commands(CommandTable& t) {
  // The window asks with "markCut": true to learn whether the tree's limits left entries out: the
  // root then ends with a member "cut".
  t.add("fs_tree", Mode::Sync, {text_arg("projectPath"), opt_bool_arg("markCut")}, [](AppContext&, const Args& a) {
    if (a.opt_flag("markCut").value_or(false)) return reply_written(marked_project_tree(a.text("projectPath")), 1 << 16);
    return reply_written(project_tree(a.text("projectPath")), 1 << 16);
  });
  t.add("fs_read", Mode::Sync, {text_arg("projectPath"), text_arg("path")}, [](AppContext&, const Args& a) {
    return reply_result(read_project_file(a.text("projectPath"), a.text("path")));
  });
  // "expected": the text the save means to replace; when the file holds another, nothing is written.
  t.add("fs_write", Mode::Sync,
        {text_arg("projectPath"), text_arg("path"), text_arg("content"), opt_text_arg("expected")},
        [](AppContext&, const Args& a) {
          return reply_unit(
              write_project_file(a.text("projectPath"), a.text("path"), a.text("content"), a.opt_text("expected")));
        });
}

}  // namespace zorv::files
