#include "agent/events.h"

namespace zorv::agent {

Json to_json(const AgentEvent& e) {
  Json j = Json::object();
  j["task_id"] = e.task_id;
  j["kind"] = e.kind;
  j["content"] = e.content;
  if (e.tool) j["tool"] = *e.tool;
  return j;
}

void emit_agent_event(platform::EventSink& sink, const AgentEvent& e) {
  try {
    sink.emit(kAgentEventName, to_json(e));
  } catch (...) {
    // A lost event never stops the task, whatever the sink threw.
  }
}

}  // namespace zorv::agent
