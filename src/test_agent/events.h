#pragma once
// The `test-agent-event` stream: every step of a run, its stage results and its end.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "platform/events.h"

namespace zorv::test_agent {

inline constexpr std::string_view kTestAgentEventName = "test-agent-event";

enum class TestPhase { Idle, ImpactAnalysis, Strategy, Generate, Execute, Coverage, Repair, Complete, Error };
enum class TestStatus { Started, Progress, Completed, Error };

std::string_view test_phase_name(TestPhase p);    // "idle", "impact_analysis", …
std::string_view test_status_name(TestStatus s);  // "started", "progress", "completed", "error"

struct TestAgentEvent {
  std::string task_id;
  TestPhase phase = TestPhase::Idle;
  TestStatus status = TestStatus::Started;
  std::optional<std::string> message;
  std::uint8_t progress_pct = 0;
  std::optional<Json> payload;
};

// {"task_id", "phase", "status", "message", "progress_pct", "payload"}; an absent message or payload
// leaves its key out.
void to_json(Json& j, const TestAgentEvent& e);

void emit_test_agent_event(platform::EventSink& sink, const TestAgentEvent& e);

// The events of one run: every one carries the run's task id.
class RunEvents {
 public:
  RunEvents(platform::EventSink& sink, std::string task_id) : sink_(sink), task_id_(std::move(task_id)) {}
  void emit(TestPhase phase, TestStatus status, std::uint8_t pct, std::string message,
            std::optional<Json> payload = std::nullopt) const;
  const std::string& task_id() const { return task_id_; }

 private:
  platform::EventSink& sink_;
  std::string task_id_;
};

}  // namespace zorv::test_agent
