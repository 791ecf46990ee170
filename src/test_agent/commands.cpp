// Start a test-agent run on a Flutter project; cancel one.
#include "test_agent/commands.h"

#include "app/context.h"
#include "app/dispatch.h"
#include "base/json_text.h"
#include "test_agent/pipeline.h"
#include "worker/commands.h"

namespace zorv::test_agent {

// Bundles the worker's services with the context's test_agents registry, which the run and
// test_agent_cancel share.
TestAgentServices test_agent_services(AppContext& ctx) { return {worker::worker_services(ctx), ctx.test_agents}; }

void register_commands(CommandTable& t) {
  t.add("test_agent_start", Mode::Task, {text_arg("projectPath"), opt_value_arg("changedFiles"), opt_text_arg("mode")},
        [](AppContext& ctx, const Args& a) {
          // A changedFiles value that is not a text list is rejected here, naming the argument,
          // before any run starts; an absent one passes.
          auto changed = optional_text_list(a.opt_value("changedFiles"));
          if (!changed) return Reply::reject(Json(arg_rejection(a.command(), "changedFiles", changed.error())));
          return reply_result(
              start_test_agent(test_agent_services(ctx), {a.text("projectPath"), std::move(*changed), a.opt_text("mode")}));
        });
  t.add("test_agent_cancel", Mode::Sync, {text_arg("taskId")}, [](AppContext& ctx, const Args& a) {
    // The reply is null whatever the registry does with the id, so the caller learns nothing about
    // whether a run was found.
    ctx.test_agents.cancel(a.text("taskId"));
    return Reply::resolve(nullptr);
  });
}

}  // namespace zorv::test_agent
