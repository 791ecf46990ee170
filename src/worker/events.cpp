/*
 * Turns worker events into JSON payloads and hands them to an event sink, keeping sink failures
 * away from the running task. worker_event_payload tags each variant through TypeName and fills
 * its members through Members, both applied with std::visit. emit_worker_event sends one whole
 * event, while WorkerTextStream sends a text or reasoning block piece by piece under one stream
 * key and ends that stream in its destructor. Every sink failure is swallowed except in
 * emit_telemetry, which returns it as a Status.
 */
#include "worker/events.h"

#include <exception>

namespace zorv::worker {

std::string_view tool_status_name(ToolStatus s) {
  switch (s) {
    case ToolStatus::Running: return "running";
    case ToolStatus::PendingApproval: return "pending_approval";
    case ToolStatus::Rejected: return "rejected";
    case ToolStatus::Done: return "done";
    case ToolStatus::Error: return "error";
  }
  // Reached only for a value outside the five enumerators; it then reads as "error".
  return "error";
}

namespace {

struct TypeName {
  std::string_view operator()(const TextEvent&) const { return "text"; }
  std::string_view operator()(const ReasoningEvent&) const { return "reasoning"; }
  std::string_view operator()(const ToolEvent&) const { return "tool"; }
  std::string_view operator()(const AskEvent&) const { return "ask"; }
  std::string_view operator()(const CompletionEvent&) const { return "completion"; }
  std::string_view operator()(const ErrorEvent&) const { return "error"; }
  std::string_view operator()(const DoneEvent&) const { return "done"; }
};

// Writes into an object that already holds task_id and type, so the variant's keys come after
// those two.
struct Members {
  Json& j;
  void operator()(const TextEvent& e) const {
    j["id"] = e.id;
    j["content"] = e.content;
    j["partial"] = e.partial;
  }
  void operator()(const ReasoningEvent& e) const {
    j["id"] = e.id;
    j["content"] = e.content;
  }
  void operator()(const ToolEvent& e) const {
    j["id"] = e.id;
    j["name"] = e.name;
    j["summary"] = e.summary;
    // An absent detail or output is left out rather than written as null.
    if (e.detail) j["detail"] = *e.detail;
    j["status"] = tool_status_name(e.status);
    if (e.output) j["output"] = *e.output;
  }
  void operator()(const AskEvent& e) const {
    j["id"] = e.id;
    j["question"] = e.question;
    j["options"] = e.options;
  }
  void operator()(const CompletionEvent& e) const {
    j["id"] = e.id;
    j["result"] = e.result;
  }
  // ErrorEvent and DoneEvent carry no id, so their payloads have none.
  void operator()(const ErrorEvent& e) const { j["message"] = e.message; }
  void operator()(const DoneEvent&) const {}
};

}  // namespace

std::string_view worker_event_type(const WorkerEvent& e) { return std::visit(TypeName{}, e); }

Json worker_event_payload(std::string_view task_id, const WorkerEvent& e) {
  Json j = Json::object();
  j["task_id"] = task_id;
  j["type"] = worker_event_type(e);
  std::visit(Members{j}, e);
  return j;
}

void emit_worker_event(platform::EventSink& sink, std::string_view task_id, const WorkerEvent& e) {
  try {
    sink.emit(kWorkerEventName, worker_event_payload(task_id, e));
  } catch (...) {
    // A lost event never stops the task, whatever the sink threw.
  }
}

namespace {

// Only text and reasoning blocks stream, so every other variant gets 0.
std::uint64_t block_id(const WorkerEvent& e) {
  if (const auto* t = std::get_if<TextEvent>(&e)) return t->id;
  if (const auto* r = std::get_if<ReasoningEvent>(&e)) return r->id;
  return 0;
}

}  // namespace

// Ids are unique within a task, so the task id and the block's id name the stream.
WorkerTextStream::WorkerTextStream(platform::EventSink& sink, std::string_view task_id, const WorkerEvent& block)
    : sink_(sink),
      payload_(worker_event_payload(task_id, block)),
      block_(std::string(task_id) + "/" + std::to_string(block_id(block))) {}

// The destructor ends the stream, and a destructor must not let an exception out.
WorkerTextStream::~WorkerTextStream() {
  try {
    sink_.end_stream(block_);
  } catch (...) {
    // Nothing to tell: the stream is over either way.
  }
}

// size_ is the byte count of the earlier pieces; appending "ab" then "cde" passes 0, then 2.
void WorkerTextStream::append(std::string_view piece) {
  try {
    sink_.append(kWorkerEventName, payload_, {block_, "content", piece, size_});
  } catch (...) {
    // A lost event never stops the task, whatever the sink threw.
  }
  // Grows even when delivery threw, so later pieces keep their place in the block's whole text.
  size_ += piece.size();
}

// The payload is the kind as a bare JSON string; a std::exception's message becomes the failure,
// and anything else thrown gets a fixed text.
Status emit_telemetry(platform::EventSink& sink, std::string_view kind) {
  try {
    sink.emit(kTelemetryEventName, Json(kind));
  } catch (const std::exception& ex) {
    return fail(ex.what());
  } catch (...) {
    return fail("telemetry delivery failed");
  }
  return {};
}

}  // namespace zorv::worker
