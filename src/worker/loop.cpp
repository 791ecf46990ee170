// The agent's task loop: set-up, then turns of model call, tool calls and results until the model
// completes, the user cancels or a stop rule fires.
#include "worker/loop.h"

#include <filesystem>
#include <map>
#include <vector>

#include "base/resources.h"
#include "base/text.h"
#include "base/template.h"
#include "memory/capture.h"
#include "platform/fs.h"
#include "platform/http.h"
#include "scanner/scanner.h"
#include "vault/placeholders.h"
#include "worker/events.h"
#include "worker/executor.h"
#include "worker/history.h"
#include "worker/parser.h"
#include "worker/prompt.h"
#include "worker/provider.h"
#include "worker/runtime.h"
#include "worker/tools.h"

namespace zorv::worker {

namespace {

constexpr std::uint64_t kMaxTurns = 1000;
constexpr std::uint64_t kMaxRepeatsRun = 2;       // an exact call runs twice, is refused up to ...
constexpr std::uint64_t kMaxRepeatsRefused = 5;   // ... its fifth time, and the sixth stops the task
constexpr std::uint64_t kMaxFailuresInARow = 5;
constexpr std::uint64_t kMaxRepliesWithoutCall = 2;
constexpr std::uint64_t kMaxReadOnlyStreak = 5;

constexpr std::string_view kCancelled = "Cancelled";
constexpr std::string_view kProjectNotFound = "Project path not found: {}";
constexpr std::string_view kResponseChannelClosed = "response channel closed";

constexpr std::string_view kAnswerResult = "[ask_followup_question] Result:\n<answer>\n{}\n</answer>";
constexpr std::string_view kApprovalAnswer = "Yes, proceed.";
constexpr std::string_view kToolResult = "[{}] Result:\n{}";
constexpr std::string_view kToolFailed = "[{}] {}";
constexpr std::string_view kToolDenied = "[{}] The user denied this operation.{}";

constexpr std::string_view kTelemetryStuck = "stuck_stop";
constexpr std::string_view kTelemetryAgentError = "agent_error";

bool is_read_only_tool(std::string_view name) {
  const AgentTool* tool = find_worker_tool(name);
  return tool && tool->read_only;
}

// A JSON array of texts; anything else gives no options.
std::vector<std::string> parse_options(std::string_view text) {
  const Json parsed = Json::parse(text, nullptr, false);
  std::vector<std::string> options;
  if (!parsed.is_array()) return options;
  for (const auto& item : parsed) {
    if (!item.is_string()) return {};
    options.push_back(item.get<std::string>());
  }
  return options;
}

Json message(std::string_view role, std::string content) {
  return Json{{"role", role}, {"content", std::move(content)}};
}

// The tool name, then "|name=value" for every parameter in ascending byte order of the names.
std::string signature_of_call(const ToolCall& call) {
  std::string signature = call.name;
  // The parameter map is ordered by name bytes already.
  for (const auto& [name, value] : call.params) {
    signature += '|';
    signature += name;
    signature += '=';
    signature += value;
  }
  return signature;
}

// How a call of the reply ended its processing.
enum class CallEnd { Continue, TaskDone };

class TaskRun {
 public:
  TaskRun(const WorkerServices& services, const WorkerTaskInputs& in, const WorkerTaskFlags& flags)
      : services_(services), in_(in), flags_(flags), tools_{services, in.task_id, in.project_path, flags, redactions_} {}

  Status run() {
    // The identity follows the configured model; routing may then pick a cheaper one for the task.
    auto system = build_task_system_prompt(services_, in_.project_path, in_.prompt,
                                           PromptOptions{.in_house = in_.config.in_house, .plan_mode = in_.plan_mode},
                                           client_, flags_.cancel);
    embedding_ = std::move(system.embedding);
    config_ = route_cheap_model(services_.state, services_.deployment, in_.config, in_.prompt);
    history_ = initial_messages(system.text, in_.prompt);

    for (;;) {
      if (cancelled()) return fail(AppError::cancelled(std::string(kCancelled)));
      if (++steps_ > kMaxTurns) {
        (void)emit_telemetry(services_.events, kTelemetryStuck);
        return fail(fill_template(resource_text("worker/checkpoint.txt"), {std::to_string(kMaxTurns)}));
      }
      auto end = turn();
      if (!end) return std::unexpected(std::move(end.error()));
      if (*end == CallEnd::TaskDone) return {};
    }
  }

 private:
  Result<CallEnd> turn() {
    trim_history(history_);
    ModelCallTask call_task{services_.events, in_.task_id, event_ids_, flags_.cancel};
    auto reply = stream_completion(client_, config_, history_, call_task);
    if (!reply) return std::unexpected(std::move(reply.error()));
    history_.push_back(message("assistant", *reply));

    std::vector<std::string> results;
    bool had_call = false;
    for (const auto& segment : parse_tool_calls(*reply)) {
      if (cancelled()) return fail(AppError::cancelled(std::string(kCancelled)));
      const auto* call = std::get_if<ToolCall>(&segment);
      if (!call) continue;
      had_call = true;
      auto end = process_call(*call, results);
      if (!end) return end;
      if (*end == CallEnd::TaskDone) return CallEnd::TaskDone;
    }

    if (had_call) {
      replies_without_call_ = 0;
    } else if (++replies_without_call_ > kMaxRepliesWithoutCall) {
      (void)emit_telemetry(services_.events, kTelemetryAgentError);
      return fail(std::string(resource_text("worker/stop_no_tool_call.txt")));
    } else {
      results.emplace_back(resource_text("worker/no_tool_reminder.txt"));
    }
    if (read_only_streak_ > kMaxReadOnlyStreak) {
      results.push_back(
          fill_template(resource_text("worker/read_only_guidance.txt"), {std::to_string(read_only_streak_)}));
      read_only_streak_ = 0;
    }
    history_.push_back(message("user", join(results, "\n\n")));
    return CallEnd::Continue;
  }

  Result<CallEnd> process_call(const ToolCall& call, std::vector<std::string>& results) {
    const std::uint64_t id = ++event_ids_;
    if (call.name == "ask_followup_question") {
      auto answer = ask_user(id, call);
      if (!answer) return std::unexpected(std::move(answer.error()));
      results.push_back(fill_template(kAnswerResult, {*answer}));
      return CallEnd::Continue;
    }
    if (call.name == "plan_mode_respond") {
      emit(TextEvent{id, tool_param(call, "response"), false});
      return CallEnd::TaskDone;
    }
    if (call.name == "attempt_completion") {
      const std::string result = tool_param(call, "result");
      emit(CompletionEvent{id, result});
      capture_memories(result);
      return CallEnd::TaskDone;
    }

    const auto repeats = ++identical_calls_[signature_of_call(call)];
    if (repeats > kMaxRepeatsRefused) return fail(std::string(resource_text("worker/stop_repeating.txt")));
    if (repeats > kMaxRepeatsRun) {
      results.push_back(
          fill_template(resource_text("worker/repeat_refusal.txt"), {call.name, std::to_string(repeats - 1)}));
      return CallEnd::Continue;
    }

    const auto outcome = execute_tool(tools_, id, call);
    switch (outcome.kind) {
      case ToolOutcome::Kind::Completed:
        failures_in_a_row_ = 0;
        read_only_streak_ = is_read_only_tool(call.name) ? read_only_streak_ + 1 : 0;
        results.push_back(fill_template(kToolResult, {call.name, outcome.text}));
        return CallEnd::Continue;
      case ToolOutcome::Kind::Failed:
        if (++failures_in_a_row_ > kMaxFailuresInARow) {
          (void)emit_telemetry(services_.events, kTelemetryAgentError);
          return fail(std::string(resource_text("worker/stop_failures.txt")));
        }
        results.push_back(fill_template(kToolFailed, {call.name, outcome.text}));
        return CallEnd::Continue;
      case ToolOutcome::Kind::Denied:
        results.push_back(fill_template(
            kToolDenied, {call.name, outcome.text.empty() ? std::string() : " Feedback: " + outcome.text}));
        return CallEnd::Continue;
      case ToolOutcome::Kind::Cancelled:
        break;
    }
    return fail(AppError::cancelled(std::string(kCancelled)));
  }

  // Registers the reply channel before the question goes out, so an immediate answer is never lost.
  // A cancelled task is woken by worker_cancel, so the wait itself needs no polling; a cancel that
  // came just before the registration found nothing to wake, but its flag is already set by then, so
  // it is read once more here.
  Result<std::string> ask_user(std::uint64_t id, const ToolCall& call) {
    auto reply = register_pending_reply(services_.workers, in_.task_id);
    if (cancelled()) return fail(AppError::cancelled(std::string(kCancelled)));
    emit(AskEvent{id, tool_param(call, "question"), parse_options(tool_param_str(call, "options"))});
    std::optional<UserResponse> response;
    if (reply.recv(response) != platform::RecvStatus::Value || !response) {
      return fail(std::string(kResponseChannelClosed));
    }
    switch (response->type) {
      case UserResponse::Type::Answer:
        return std::move(response->text);
      case UserResponse::Type::Approve:
        return std::string(kApprovalAnswer);
      case UserResponse::Type::Reject:
        return std::move(response->message);
      case UserResponse::Type::Cancel:
        return fail(AppError::cancelled(std::string(kCancelled)));
    }
    return fail(std::string(kResponseChannelClosed));
  }

  // Before the loop returns, so the task's final event follows the stored memories.
  void capture_memories(std::string_view result) {
    if (!embedding_) return;
    const memory::SecretMasker mask = [](std::string_view text) {
      return scanner::mask_secrets(text, scanner::kSecretMask);
    };
    memory::capture_task_memories({services_.state, client_, *embedding_, mask},
                                  {in_.project_path, in_.chat_id, in_.request.empty() ? in_.prompt : in_.request, result},
                                  flags_.cancel);
  }

  bool cancelled() const { return platform::is_cancelled(flags_.cancel); }
  void emit(const WorkerEvent& e) const { emit_worker_event(services_.events, in_.task_id, e); }

  const WorkerServices& services_;
  const WorkerTaskInputs& in_;
  const WorkerTaskFlags& flags_;
  // Vault values this task has seen, turned back into placeholders in every tool result.
  vault::RedactionSet redactions_;
  const ToolTask tools_;

  platform::HttpClient client_;  // one per task, reused by every model call
  WorkerConfig config_;
  std::optional<memory::EmbedConfig> embedding_;  // none: no capture at completion
  Json history_;
  std::uint64_t event_ids_ = 0;
  std::uint64_t steps_ = 0;
  std::uint64_t replies_without_call_ = 0;
  std::uint64_t failures_in_a_row_ = 0;
  std::uint64_t read_only_streak_ = 0;
  std::map<std::string, std::uint64_t, std::less<>> identical_calls_;
};

}  // namespace

Status worker_loop(const WorkerServices& services, const WorkerTaskInputs& in, const WorkerTaskFlags& flags) {
  // A path holding a NUL names no folder, so no task runs on what precedes it.
  if (!platform::is_directory(in.project_path)) return fail(fill_template(kProjectNotFound, {in.project_path}));
  return TaskRun(services, in, flags).run();
}

}  // namespace zorv::worker
