// Start a function-calling agent task on a project; cancel one.
#include "agent/commands.h"

#include "agent/task.h"
#include "app/context.h"
#include "app/dispatch.h"

namespace zorv::agent {

// Bundles the context's state, deployment, events, agent_tasks and runtime, in that order, into
// what a started task uses.
AgentServices agent_services(AppContext& ctx) {
  return {ctx.state, ctx.deployment, ctx.events, ctx.agent_tasks, ctx.runtime};
}

void register_commands(CommandTable& t) {
  // Runs in Task mode; the two text arguments become the task's project path and prompt, in that
  // order.
  t.add("start_agent_task", Mode::Task, {text_arg("projectPath"), text_arg("prompt")},
        [](AppContext& ctx, const Args& a) {
          return reply_result(start_agent_task(agent_services(ctx), {a.text("projectPath"), a.text("prompt")}));
        });
  t.add("cancel_agent_task", Mode::Sync, {text_arg("taskId")}, [](AppContext& ctx, const Args& a) {
    ctx.agent_tasks.cancel(a.text("taskId"));
    // Resolves null whatever cancel did with the id.
    return Reply::resolve(nullptr);
  });
}

}  // namespace zorv::agent
