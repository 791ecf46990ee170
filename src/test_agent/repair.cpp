/*
 * Hands an execution's failures to the agent worker, which runs synchronously in the calling
 * thread. run_repair_round announces the round with a handoff event and pauses. It then builds the
 * worker task from the run's provider settings and repair_prompt. During worker_loop, a
 * WorkerRegistration keeps the task registered and a CancelRelay thread forwards a run cancel to
 * it. Both objects live in one block, and the relay is declared last, so its thread is joined
 * before the registration ends and the done event goes out.
 */
#include "test_agent/repair.h"

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "base/resources.h"
#include "base/template.h"
#include "base/utf8.h"
#include "platform/ids.h"
#include "test_agent/events.h"
#include "worker/events.h"
#include "worker/loop.h"
#include "worker/runtime.h"

namespace zorv::test_agent {

std::string_view failure_kind_name(FailureType t) {
  switch (t) {
    case FailureType::TestBug: return "TestBug";
    case FailureType::CodeBug: return "CodeBug";
    case FailureType::EnvironmentBug: return "EnvironmentBug";
    case FailureType::Flaky: return "Flaky";
  }
  // Reached only for a value outside the enumerators; it falls back to CodeBug.
  return "CodeBug";
}

std::string repair_prompt(const std::vector<TestFailure>& failures) {
  std::string prompt(resource_text("test_agent/repair_prompt.txt"));
  // Failures are numbered from 1 in list order, and each message is cut by first_chars to 600 to
  // bound the prompt's size.
  std::size_t n = 0;
  for (const auto& f : failures) {
    prompt += fill_template("{}. [{}] {} ({}): {}", {std::to_string(++n), failure_kind_name(f.failure_type),
                                                     f.test_name, f.file_path, first_chars(f.error_message, 600)});
    prompt += '\n';
  }
  return prompt;
}

namespace {

// The round's worker task in the worker runtime: unregistered, and its stream closed with "done",
// however the round ends.
class WorkerRegistration {
 public:
  // The flags returned at registration are the ones later passed to worker_loop.
  WorkerRegistration(const TestAgentServices& s, std::string id)
      : s_(s), id_(std::move(id)), flags_(worker::register_worker_task(s.worker.workers, id_, true)) {}
  // Unregistering and then emitting DoneEvent here closes the stream on every exit from the block,
  // including a throw from worker_loop.
  ~WorkerRegistration() {
    worker::unregister_worker_task(s_.worker.workers, id_);
    worker::emit_worker_event(s_.worker.events, id_, worker::DoneEvent{});
  }
  WorkerRegistration(const WorkerRegistration&) = delete;
  WorkerRegistration& operator=(const WorkerRegistration&) = delete;
  const worker::WorkerTaskFlags& flags() const { return flags_; }

 private:
  const TestAgentServices& s_;
  std::string id_;
  worker::WorkerTaskFlags flags_;
};

// Passes a cancel of the run on to the round's worker while the worker runs in this thread.
class CancelRelay {
 public:
  CancelRelay(worker::WorkerRuntime& workers, const std::string& worker_id, const platform::CancelFlag& run_cancel,
              std::chrono::milliseconds poll)
      : thread_([&workers, worker_id, run_cancel, poll, this](std::stop_token stop) {
          // Only this thread takes mutex_; the lock exists for the condition variable's wait.
          std::unique_lock l(mutex_);
          while (!stop.stop_requested()) {
            if (platform::is_cancelled(run_cancel)) {
              worker::cancel_worker(workers, worker_id);
              return;
            }
            // The predicate is always false, so the wait ends only by timeout or stop request: a
            // stoppable sleep rather than a wait for a signal.
            wake_.wait_for(l, stop, poll, [] { return false; });
          }
        }) {}

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;  // last: stopped and joined before the members it uses go
};

}  // namespace

Status run_repair_round(const TestAgentServices& s, const TestRunInputs& in, unsigned round,
                        const std::vector<TestFailure>& failures, const TestAgentOptions& options) {
  const RunEvents events(s.worker.events, in.task_id);
  const std::string worker_id = platform::new_uuid_v4();
  // Every round of one run shares the chat "qa-{run id}", while each round gets a fresh worker
  // task id.
  const std::string chat_id = "qa-" + in.task_id;
  const std::string count = std::to_string(failures.size());
  const std::string r = std::to_string(round);
  const std::string max = std::to_string(kMaxRepairRounds);

  // The handoff names the worker task, chat and project but carries none of the provider settings.
  Json handoff = Json::object();
  handoff["worker_task_id"] = worker_id;
  handoff["chat_id"] = chat_id;
  handoff["project_path"] = in.project_path;
  handoff["instruction"] =
      fill_template("Round {}/{}: please fix {} issue(s) I found while testing the app, then I'll re-run.", {r, max, count});
  events.emit(TestPhase::Repair, TestStatus::Started, 65,
              fill_template("Asking Worker to fix {} issue(s) — round {}/{}", {count, r, max}), std::move(handoff));

  // A cancel during the pause ends the round before any worker starts.
  if (!cancellable_sleep(options.repair_pause, in.cancel, options.cancel_poll))
    return std::unexpected(AppError::cancelled("Cancelled"));

  worker::WorkerTaskInputs task;
  task.task_id = worker_id;
  task.config = {in.provider.api_key, in.provider.base_url, in.provider.model, "off", false};
  task.auto_approve = true;
  task.plan_mode = false;
  task.project_path = in.project_path;
  task.prompt = repair_prompt(failures);
  task.chat_id = chat_id;
  Status outcome;
  {
    WorkerRegistration registration(s, worker_id);
    CancelRelay relay(s.worker.workers, worker_id, in.cancel, options.cancel_poll);
    outcome = worker::worker_loop(s.worker, task, registration.flags());
  }
  // Checked after the block, so a cancelled round is reported as Cancelled even when the worker
  // returned success.
  if (platform::is_cancelled(in.cancel)) return std::unexpected(AppError::cancelled("Cancelled"));
  if (outcome)
    events.emit(TestPhase::Repair, TestStatus::Completed, 72,
                fill_template("Worker applied fixes (round {}) — re-running tests", {r}));
  else
    events.emit(TestPhase::Repair, TestStatus::Error, 72, "Worker fix failed: " + app_error_display(outcome.error()));
  // A worker failure is only reported as an event; returning success lets the pipeline re-run the
  // tests anyway.
  return {};
}

}  // namespace zorv::test_agent
