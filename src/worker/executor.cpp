#include "worker/executor.h"

#include <fmt/format.h>

#include "platform/unicode.h"
#include "worker/events.h"
#include "worker/file_tools.h"
#include "worker/runtime.h"
#include "worker/output_cleaner.h"
#include "worker/tool_output.h"

namespace zorv::worker {

ToolEventText tool_event_summary(const ToolCall& call) {
  const AgentTool* tool = find_worker_tool(call.name);
  return tool ? tool->summary(call) : ToolEventText{};
}

bool tool_needs_approval(std::string_view tool_name) {
  const AgentTool* tool = find_worker_tool(tool_name);
  return tool && tool->needs_approval;
}

namespace {

// The events of one call share everything but status and output.
struct CallEvents {
  const ToolTask& task;
  std::uint64_t call_id;
  const std::string& name;
  ToolEventText text;

  void emit(ToolStatus status, std::optional<std::string> output = std::nullopt) const {
    emit_worker_event(task.services.events, task.task_id,
                      ToolEvent{call_id, name, text.summary, text.detail, status, std::move(output)});
  }
};

enum class GateResult { Go, Denied, Cancelled };

struct GateDecision {
  GateResult result = GateResult::Go;
  std::string feedback;
};

GateDecision decide(const UserResponse& reply) {
  switch (reply.type) {
    case UserResponse::Type::Approve: return {};
    case UserResponse::Type::Reject: return {GateResult::Denied, reply.message};
    case UserResponse::Type::Answer:
      // Only the first character counts, untrimmed: "No way" denies, " no" goes ahead.
      if (platform::to_lower(reply.text).starts_with('n')) return {GateResult::Denied, reply.text};
      return {};
    case UserResponse::Type::Cancel: return {GateResult::Cancelled, {}};
  }
  return {};
}

// Waits for the user's answer. The cancel flag is not polled: worker_cancel answers the wait itself.
// A cancel that came just before the registration found nothing to answer, but its flag is set by
// then, so it is read once more here.
GateDecision wait_for_approval(const CallEvents& events) {
  ReplyReceiver rx = register_pending_reply(events.task.services.workers, events.task.task_id);
  if (platform::is_cancelled(events.task.flags.cancel)) return {GateResult::Cancelled, {}};
  events.emit(ToolStatus::PendingApproval);
  std::optional<UserResponse> reply;
  if (rx.recv(reply) != platform::RecvStatus::Value || !reply) return {GateResult::Cancelled, {}};
  return decide(*reply);
}

ToolOutcome failed(const CallEvents& events, const std::string& error_text) {
  events.emit(ToolStatus::Error, error_text);
  return {ToolOutcome::Kind::Failed, fmt::format("Error: {}\nGuidance: {}", error_text, error_guidance(error_text))};
}

}  // namespace

ToolOutcome execute_tool(const ToolTask& task, std::uint64_t call_id, const ToolCall& call) {
  const AgentTool* tool = find_worker_tool(call.name);
  const CallEvents events{task, call_id, call.name, tool ? tool->summary(call) : ToolEventText{}};

  // A reply cut off inside the content would overwrite the file with a truncated copy, and one cut
  // off inside the path, or before the content began, with nothing at all. An intentionally empty
  // file still comes with its (empty) content element.
  if (call.name == "write_to_file" && (!tool_param_closed(call, "content") || !tool_param_closed(call, "path") ||
                                       !call.params.contains("content")))
    return failed(events, std::string(kCutOffWriteError));
  if (call.name == "execute_command" && !tool_param_closed(call, "command"))
    return failed(events, std::string(kCutOffCommandError));
  if (call.name == "replace_in_file" && (!tool_param_closed(call, "diff") || !tool_param_closed(call, "path")))
    return failed(events, std::string(kCutOffReplaceError));
  if (call.name == "replace_in_file" && !has_search_block(tool_param_str(call, "diff")))
    return failed(events, std::string(kNoSearchBlockError));

  const SharedFlag& auto_approve = task.flags.auto_approve;
  if (tool && tool->needs_approval && !(auto_approve && auto_approve->load())) {
    const GateDecision gate = wait_for_approval(events);
    if (gate.result == GateResult::Cancelled) return {ToolOutcome::Kind::Cancelled, {}};
    if (gate.result == GateResult::Denied) {
      events.emit(ToolStatus::Rejected);
      return {ToolOutcome::Kind::Denied, gate.feedback};
    }
  }

  events.emit(ToolStatus::Running);
  Result<std::string> out = tool ? tool->run(task, call) : fail(fmt::format("Unknown tool: {}", call.name));
  if (!out && out.error().is_cancelled()) {
    // The command's process group is gone; close the call's card rather than leave it running.
    events.emit(ToolStatus::Error, std::string("Cancelled"));
    return {ToolOutcome::Kind::Cancelled, {}};
  }
  // A command can echo a value it was given, and a file read back can hold one: no value reaches the
  // model or an event. Redacted before any cut, so a cut never leaves part of a value behind.
  const WorkerServices& sv = task.services;
  vault::add_visible_vault_values(sv.state, sv.vault, task.project_path, task.redactions);
  if (!out) return failed(events, task.redactions.redact(app_error_display(out.error())));
  std::string output = task.redactions.redact(*out);
  auto cut = &cut_with_truncated_note;
  if (tool->command_output) {
    output = clean_command_output(output);
    cut = &cut_command_output;
  }
  events.emit(ToolStatus::Done, cut(output, kEventOutputLimit));
  return {ToolOutcome::Kind::Completed, cut(output, kModelOutputLimit)};
}

}  // namespace zorv::worker
