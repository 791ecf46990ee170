/*
 * Registers the git panel's commands in the command table. Each is a synchronous handler that
 * reads its text arguments, calls the matching function from status.h or actions.h, and turns the
 * outcome into a reply. Every command takes "projectPath", and commands acting on one entry also
 * take "path" exactly as the status list printed it. Actions that return Status answer through
 * reply_unit, and those that return text through reply_result.
 */
#include "git/commands.h"

#include "app/context.h"
#include "app/dispatch.h"
#include "git/actions.h"
#include "git/status.h"

namespace zorv::git {

namespace {

// The "projectPath" argument as a filesystem path; every handler below runs git relative to it.
std::filesystem::path project(const Args& a) { return a.text("projectPath"); }

}  // namespace

void register_commands(CommandTable& t) {
  t.add("git_status", Mode::Sync, {text_arg("projectPath")},
        [](AppContext&, const Args& a) { return reply_written(git_status(project(a)), 1 << 16); });
  t.add("git_diff", Mode::Sync, {text_arg("projectPath"), text_arg("path")},
        [](AppContext&, const Args& a) { return Reply::resolve(git_diff(project(a), a.text("path"))); });

  t.add("git_init", Mode::Sync, {text_arg("projectPath")},
        [](AppContext&, const Args& a) { return reply_unit(git_init(project(a))); });
  t.add("git_stage", Mode::Sync, {text_arg("projectPath"), text_arg("path")},
        [](AppContext&, const Args& a) { return reply_unit(git_stage(project(a), a.text("path"))); });
  t.add("git_stage_all", Mode::Sync, {text_arg("projectPath")},
        [](AppContext&, const Args& a) { return reply_unit(git_add_all(project(a))); });
  t.add("git_unstage", Mode::Sync, {text_arg("projectPath"), text_arg("path")},
        [](AppContext&, const Args& a) { return reply_unit(git_unstage(project(a), a.text("path"))); });
  // git_discard reports nothing, so the reply resolves to null whether a file was restored,
  // deleted or left alone.
  t.add("git_discard", Mode::Sync, {text_arg("projectPath"), text_arg("path")}, [](AppContext&, const Args& a) {
    git_discard(project(a), a.text("path"));
    return Reply::resolve(nullptr);
  });
  // "stageAll" is optional; when it is absent, git_commit still runs add -A first, since only an
  // explicit false skips staging.
  t.add("git_commit", Mode::Sync, {text_arg("projectPath"), text_arg("message"), opt_bool_arg("stageAll")},
        [](AppContext&, const Args& a) {
          return reply_result(git_commit(project(a), a.text("message"), a.opt_flag("stageAll")));
        });
  t.add("git_push", Mode::Sync, {text_arg("projectPath")},
        [](AppContext&, const Args& a) { return reply_result(git_push(project(a))); });
  t.add("git_pull", Mode::Sync, {text_arg("projectPath")},
        [](AppContext&, const Args& a) { return reply_result(git_pull(project(a))); });
  t.add("git_checkout", Mode::Sync, {text_arg("projectPath"), text_arg("branch")},
        [](AppContext&, const Args& a) { return reply_unit(git_checkout(project(a), a.text("branch"))); });
  t.add("git_create_branch", Mode::Sync, {text_arg("projectPath"), text_arg("name")},
        [](AppContext&, const Args& a) { return reply_unit(git_create_branch(project(a), a.text("name"))); });
  t.add("git_set_remote", Mode::Sync, {text_arg("projectPath"), text_arg("url")},
        [](AppContext&, const Args& a) { return reply_unit(git_set_remote(project(a), a.text("url"))); });
}

}  // namespace zorv::git
