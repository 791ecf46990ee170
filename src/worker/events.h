#pragma once
// The `worker-event` stream of a worker task and the `zorv://telemetry` stop kinds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "platform/events.h"

namespace zorv::worker {

inline constexpr std::string_view kWorkerEventName = "worker-event";
inline constexpr std::string_view kTelemetryEventName = "zorv://telemetry";

// Visible text of a model reply: the whole block so far; partial until the block's last event.
struct TextEvent {
  std::uint64_t id = 0;
  std::string content;
  bool partial = false;
};

// The model's reasoning, the whole text so far.
struct ReasoningEvent {
  std::uint64_t id = 0;
  std::string content;
};

enum class ToolStatus { Running, PendingApproval, Rejected, Done, Error };
std::string_view tool_status_name(ToolStatus s);

// One tool call and its progress.
struct ToolEvent {
  std::uint64_t id = 0;
  std::string name;
  std::string summary;
  std::optional<std::string> detail;
  ToolStatus status = ToolStatus::Running;
  std::optional<std::string> output;
};

// A question to the user, answered through worker_respond.
struct AskEvent {
  std::uint64_t id = 0;
  std::string question;
  std::vector<std::string> options;
};

// The model's closing summary of the task.
struct CompletionEvent {
  std::uint64_t id = 0;
  std::string result;
};

// The task ended with this error.
struct ErrorEvent {
  std::string message;
};

// The last event of every task.
struct DoneEvent {};

using WorkerEvent =
    std::variant<TextEvent, ReasoningEvent, ToolEvent, AskEvent, CompletionEvent, ErrorEvent, DoneEvent>;

// The `type` tag of an event: "text", "reasoning", "tool", "ask", "completion", "error" or "done".
std::string_view worker_event_type(const WorkerEvent& e);

// {"task_id": …, "type": …, then the variant's members in order}; optional members without a value
// are left out.
Json worker_event_payload(std::string_view task_id, const WorkerEvent& e);

// Emits one `worker-event`. A failure to build or deliver it is dropped.
void emit_worker_event(platform::EventSink& sink, std::string_view task_id, const WorkerEvent& e);

// The `text` or `reasoning` block of one model reply as it streams: each piece goes to the sink as
// the block's event with `content` holding only that piece (EventSink::append), so an update costs
// what the piece costs; listeners that want the whole text so far get it from the sink. The stream
// ends with this object. Failures to deliver are dropped, as for emit_worker_event.
class WorkerTextStream {
 public:
  // `block` is the block's event with an empty `content`: a TextEvent (partial) or a ReasoningEvent.
  WorkerTextStream(platform::EventSink& sink, std::string_view task_id, const WorkerEvent& block);
  ~WorkerTextStream();
  WorkerTextStream(const WorkerTextStream&) = delete;
  WorkerTextStream& operator=(const WorkerTextStream&) = delete;

  void append(std::string_view piece);

 private:
  platform::EventSink& sink_;
  Json payload_;
  std::string block_;
  std::size_t size_ = 0;
};

// Emits `zorv://telemetry` with the stop kind ("agent_error", "stuck_stop") as a bare JSON string.
Status emit_telemetry(platform::EventSink& sink, std::string_view kind);

}  // namespace zorv::worker
