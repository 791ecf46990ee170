#pragma once
// One test-agent run from start to end: impact analysis, strategy, generation, device, executions
// with repair rounds in between, and in mode "full" the coverage gaps. A run never fails its
// starting command once started; everything after reaches the UI as `test-agent-event`s.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/deployment.h"
#include "store/state.h"
#include "test_agent/options.h"
#include "test_agent/run.h"

namespace zorv::test_agent {

inline constexpr std::string_view kNotAFlutterProject = "Not a Flutter project (no pubspec.yaml)";

// `ai.api_key` (else the fallback key), `ai.base_url` (else the default provider's), `ai.model.test`
// (else `ai.model`, else "deepseek-chat"), blank values counting as absent, used as resolved: unlike
// the worker command's, the in-house model is asked for by its own name. Fails only when a setting
// cannot be read.
Result<model::ProviderSettings> resolve_test_agent_settings(AppState& state, const Deployment& deployment);

// The stages in order with events 1 to 19; the error is Cancelled at a check or during a wait.
Status run_test_pipeline(const TestAgentServices& services, const TestRunInputs& in, const TestAgentOptions& options);

// The task body: the pipeline under run_guarded (an escaping exception ends it like an error), then
// the run's entry removed and the final event sent.
void run_test_agent_task(const TestAgentServices& services, const TestRunInputs& in, const TestAgentOptions& options);

// test_agent_start: settings, then the project check, then the run registered under a new task id
// and spawned; returns the id at once.
Result<std::string> start_test_agent(const TestAgentServices& services, TestAgentRequest request,
                                     const TestAgentOptions& options = {});

}  // namespace zorv::test_agent
