/*
 * Runs the stages of one test-agent run in order on a spawned task and reports each through
 * RunEvents with rising progress numbers. start_test_agent checks the settings and the project,
 * registers the run's cancel flag and spawns run_test_agent_task. That task wraps
 * run_test_pipeline, then clears the run's entry and sends a final Complete or Error event. The
 * pipeline checks the cancel flag between stages. Executions and repair rounds happen while the
 * run holds the project's turn, so runs on one folder do not overlap there.
 */
#include "test_agent/pipeline.h"

#include <filesystem>

#include "base/template.h"
#include "flutter/project.h"
#include "platform/fs.h"
#include "platform/guarded.h"
#include "platform/ids.h"
#include "store/settings.h"
#include "test_agent/coverage.h"
#include "test_agent/events.h"
#include "test_agent/executor.h"
#include "test_agent/generator.h"
#include "test_agent/impact.h"
#include "test_agent/repair.h"
#include "test_agent/strategy.h"

namespace zorv::test_agent {

namespace fs = std::filesystem;

namespace {

AppError cancelled() { return AppError::cancelled("Cancelled"); }

Status check(const platform::CancelFlag& cancel) {
  if (platform::is_cancelled(cancel)) return std::unexpected(cancelled());
  return {};
}

// The project's turn for the executions and repair rounds of this run.
class ProjectTurn {
 public:
  ProjectTurn(ProjectTurns& turns, std::string key) : turns_(turns), key_(std::move(key)) {}
  // held_ records whether the turn was taken, so release and the destructor give back only a turn
  // this object holds. The result is false only when the cancel flag was set first.
  bool acquire(const platform::CancelFlag& cancel, std::chrono::milliseconds poll) {
    held_ = turns_.acquire(key_, cancel, poll);
    return held_;
  }
  // A second call, or the destructor after an explicit release, does nothing.
  void release() {
    if (held_) turns_.release(key_);
    held_ = false;
  }
  ~ProjectTurn() { release(); }
  ProjectTurn(const ProjectTurn&) = delete;
  ProjectTurn& operator=(const ProjectTurn&) = delete;

 private:
  ProjectTurns& turns_;
  std::string key_;
  bool held_ = false;
};

// One folder reached through different spellings is one project.
std::string project_key(const fs::path& project) {
  // weakly_canonical resolves the existing part of the path and keeps the rest lexically. On error
  // the path as given becomes the key, so two spellings of one folder could then take separate
  // turns.
  std::error_code ec;
  auto canonical = fs::weakly_canonical(project, ec);
  return ec ? project.string() : canonical.string();
}

}  // namespace

Result<model::ProviderSettings> resolve_test_agent_settings(AppState& state, const Deployment& deployment) {
  auto ai = model::read_ai_settings(state);
  if (!ai) return std::unexpected(ai.error());
  return model::configured_provider(*ai, deployment, {"ai.model.test", "ai.model"});
}

Status run_test_pipeline(const TestAgentServices& s, const TestRunInputs& in, const TestAgentOptions& options) {
  const RunEvents events(s.worker.events, in.task_id);
  const fs::path project = in.project_path;

  events.emit(TestPhase::ImpactAnalysis, TestStatus::Started, 5, "Analyzing impact of changes…");
  const ImpactReport report = analyze_impact(project, in.changed_files);
  events.emit(TestPhase::ImpactAnalysis, TestStatus::Completed, 20,
              fill_template("Risk: {} — {} files affected",
                            {risk_level_name(report.risk_level), std::to_string(report.changed_files.size())}),
              Json(report));
  // Checks come only between stages, so a cancel during a stage takes effect after that stage's
  // Completed event.
  if (auto c = check(in.cancel); !c) return c;

  events.emit(TestPhase::Strategy, TestStatus::Started, 25, "Planning test strategy…");
  const TestStrategy strategy = build_test_strategy(report);
  events.emit(TestPhase::Strategy, TestStatus::Completed, 35,
              fill_template("{} unit, {} widget, {} integration tests planned",
                            {std::to_string(strategy.unit_tests.size()), std::to_string(strategy.widget_tests.size()),
                             std::to_string(strategy.integration_tests.size())}),
              Json(strategy));
  if (auto c = check(in.cancel); !c) return c;

  events.emit(TestPhase::Generate, TestStatus::Started, 40, "Generating tests…");
  std::optional<std::string> package;
  // An unreadable pubspec leaves package empty, and so does a name that dart_package_name rejects.
  if (auto pubspec = platform::read_utf8_file(project / "pubspec.yaml")) package = dart_package_name(*pubspec);
  const std::vector<GeneratedTest> tests = generate_tests(strategy, package);
  events.emit(TestPhase::Generate, TestStatus::Completed, 55, fill_template("{} tests generated", {std::to_string(tests.size())}));
  if (auto c = check(in.cancel); !c) return c;

  // The device is acquired before the turn, so a run waiting for a device does not block other
  // runs on the same project.
  auto device = acquire_device(events, in.cancel, options);
  if (!device) return std::unexpected(device.error());

  ProjectTurn turn(s.runs.turns, project_key(project));
  // From here the turn is held through every execution and repair round; any early return below
  // gives it back through the destructor.
  if (!turn.acquire(in.cancel, options.cancel_poll)) return std::unexpected(cancelled());
  events.emit(TestPhase::Execute, TestStatus::Started, 60, "Evaluating the project…");
  auto last = run_test_execution(events, project, tests, *device, in.cancel, options, s.runs.record_folder);
  if (!last) return std::unexpected(last.error());
  unsigned rounds = 0;
  // A failure of the environment alone (no Flutter, no log) is nothing an auto-approved worker
  // should try to fix by editing the project or installing tools.
  while (has_repairable_failure(*last) && rounds < kMaxRepairRounds) {
    if (auto c = check(in.cancel); !c) return c;
    ++rounds;
    if (auto r = run_repair_round(s, in, rounds, last->failures, options); !r) return r;
    last = run_test_execution(events, project, tests, *device, in.cancel, options, s.runs.record_folder);
    if (!last) return std::unexpected(last.error());
  }
  // Released before the Completed event and the coverage stage, so another run on the folder can
  // proceed while this one analyzes coverage.
  turn.release();

  events.emit(TestPhase::Execute, TestStatus::Completed, 80,
              fill_template("{} passed, {} failed, {} skipped after {} repair round(s)",
                            {std::to_string(last->passed), std::to_string(last->failed),
                             std::to_string(last->skipped), std::to_string(rounds)}),
              Json(*last));
  if (auto c = check(in.cancel); !c) return c;

  // Any other mode ends after execution; start_test_agent fills in "full" when the request had no
  // mode.
  if (in.mode == "full") {
    events.emit(TestPhase::Coverage, TestStatus::Started, 85, "Analyzing coverage…");
    const auto gaps = analyze_coverage(project);
    events.emit(TestPhase::Coverage, TestStatus::Completed, 95,
                fill_template("{} coverage gaps identified", {std::to_string(gaps.size())}), Json(gaps));
  }
  return {};
}

void run_test_agent_task(const TestAgentServices& s, const TestRunInputs& in, const TestAgentOptions& options) {
  // run_guarded turns an escaping exception into an error Status, so the cleanup and the final
  // event below still happen.
  const Status outcome = platform::run_guarded([&] { return run_test_pipeline(s, in, options); });
  // Cleanup comes before the final event, so the run is no longer registered by the time the UI
  // sees Complete or Error.
  remove_run_log(in.task_id);
  s.runs.erase(in.task_id);
  const RunEvents events(s.worker.events, in.task_id);
  if (outcome)
    events.emit(TestPhase::Complete, TestStatus::Completed, 100, "Test pipeline complete");
  else
    events.emit(TestPhase::Error, TestStatus::Error, 0, app_error_display(outcome.error()));
}

Result<std::string> start_test_agent(const TestAgentServices& s, TestAgentRequest request,
                                     const TestAgentOptions& options) {
  auto [project_path, changed_files, mode] = std::move(request);
  auto provider = resolve_test_agent_settings(s.worker.state, s.worker.deployment);
  if (!provider) return std::unexpected(provider.error());
  if (!flutter::is_flutter_project(project_path, flutter::Pubspec::RegularFile))
    return fail(std::string(kNotAFlutterProject));
  // A fresh UUID names the run, and each run gets its own new cancel flag.
  TestRunInputs in{platform::new_uuid_v4(), std::move(project_path), std::move(changed_files),
                   mode.value_or("full"), std::move(*provider), platform::new_cancel_flag()};
  const std::string id = in.task_id;
  // Registered before spawning, so the returned id can be cancelled at once and the task's erase
  // cannot run ahead of this insert.
  s.runs.insert(id, in.cancel);
  // The lambda holds a copy of the services struct and owns the moved inputs; start returns
  // without waiting for the task.
  s.worker.runtime.spawn([s, in = std::move(in), options] { run_test_agent_task(s, in, options); });
  return id;
}

}  // namespace zorv::test_agent
