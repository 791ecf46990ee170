#pragma once
// What an agent task uses of the application: references to values the application owns for its
// whole life. Only the command that starts a task builds it from the application (agent_services in
// agent/commands.h); tests build it from their own parts.
#include "agent/runtime_state.h"
#include "platform/deployment.h"
#include "platform/events.h"
#include "platform/runtime.h"
#include "store/state.h"

namespace zorv::agent {

struct AgentServices {
  AppState& state;
  const Deployment& deployment;
  platform::EventSink& events;
  AgentTaskRuntime& tasks;
  platform::Runtime& runtime;
};

}  // namespace zorv::agent
