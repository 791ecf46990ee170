/*
 * Registers the four blueprint commands in the command table, each with its mode, its argument
 * specs and a handler that gets the app context and the parsed arguments.
 */
#include "blueprint/commands.h"

#include "app/context.h"
#include "app/dispatch.h"
#include "app/projects.h"
#include "blueprint/file.h"
#include "blueprint/generate.h"
#include "blueprint/scaffold.h"

namespace zorv::blueprint {

void register_commands(CommandTable& t) {
  t.add("blueprint_get", Mode::Sync, {text_arg("projectPath")},
        [](AppContext&, const Args& a) { return reply_json(read_blueprint(a.text("projectPath"))); });
  t.add("blueprint_save", Mode::Sync, {text_arg("projectPath"), text_arg("content")}, [](AppContext&, const Args& a) {
    return reply_unit(write_blueprint(a.text("projectPath"), a.text("content")));
  });
  t.add("blueprint_generate", Mode::Task, {value_arg("request")}, [](AppContext& ctx, const Args& a) {
    auto request = parse_generate_request(a.value("request"));
    // The request is parsed and the settings resolved before anything starts, so a malformed
    // request is rejected with the argument's reason and a settings failure comes back as an
    // error.
    if (!request) return Reply::reject(Json(arg_rejection(a.command(), "request", request.error())));
    auto settings = resolve_blueprint_settings(ctx.state, ctx.deployment);
    if (!settings) return reply_error(settings.error());
    // The generation receives the runtime, events and shutdown from the context, and the command
    // resolves with null as soon as it is started.
    start_blueprint_generation({ctx.runtime, ctx.events, ctx.shutdown}, std::move(*request), std::move(*settings));
    return Reply::resolve(nullptr);
  });
  t.add("scaffold_project", Mode::Sync, {opt_text_arg("parentDir"), text_arg("name")}, [](AppContext&, const Args& a) {
    // The default projects directory is passed as a callable rather than a value, so
    // scaffold_project decides whether to compute it.
    return reply_result(
        scaffold_project(a.opt_text("parentDir"), a.text("name"), [] { return default_projects_dir(std::nullopt); }));
  });
}

}  // namespace zorv::blueprint
