/*
 * Gives phases and statuses their wire names and turns an event into JSON. RunEvents::emit stamps
 * the run's task id onto each event and sends it to the sink under kTestAgentEventName.
 */
#include "test_agent/events.h"

namespace zorv::test_agent {

std::string_view test_phase_name(TestPhase p) {
  switch (p) {
    case TestPhase::Idle: return "idle";
    case TestPhase::ImpactAnalysis: return "impact_analysis";
    case TestPhase::Strategy: return "strategy";
    case TestPhase::Generate: return "generate";
    case TestPhase::Execute: return "execute";
    case TestPhase::Coverage: return "coverage";
    case TestPhase::Repair: return "repair";
    case TestPhase::Complete: return "complete";
    case TestPhase::Error: return "error";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer; it reads
  // as "idle".
  return "idle";
}

std::string_view test_status_name(TestStatus s) {
  switch (s) {
    case TestStatus::Started: return "started";
    case TestStatus::Progress: return "progress";
    case TestStatus::Completed: return "completed";
    case TestStatus::Error: return "error";
  }
  // A value outside the enumerators reads as "started".
  return "started";
}

void to_json(Json& j, const TestAgentEvent& e) {
  j = Json::object();
  j["task_id"] = e.task_id;
  j["phase"] = test_phase_name(e.phase);
  j["status"] = test_status_name(e.status);
  if (e.message) j["message"] = *e.message;
  j["progress_pct"] = e.progress_pct;
  if (e.payload) j["payload"] = *e.payload;
}

void emit_test_agent_event(platform::EventSink& sink, const TestAgentEvent& e) {
  sink.emit(kTestAgentEventName, Json(e));
}

void RunEvents::emit(TestPhase phase, TestStatus status, std::uint8_t pct, std::string message,
                     std::optional<Json> payload) const {
  // The message always becomes an engaged optional, so an event from RunEvents always carries a
  // "message" key, even when it is empty. pct is passed on unchanged.
  emit_test_agent_event(sink_, {task_id_, phase, status, std::move(message), pct, std::move(payload)});
}

}  // namespace zorv::test_agent
