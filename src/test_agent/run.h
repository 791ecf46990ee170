#pragma once
// What one test-agent run is given and what it uses of the application.
#include <optional>
#include <string>
#include <vector>

#include "model/settings.h"
#include "platform/runtime.h"
#include "test_agent/runtime_state.h"
#include "worker/services.h"

namespace zorv::test_agent {

// References to values the application owns for its whole life: what the repair rounds' worker
// uses (the event sink and the runtime among them) and the runs.
struct TestAgentServices {
  worker::WorkerServices worker;
  TestAgentRuntime& runs;
};

// What the UI asks a run to do.
struct TestAgentRequest {
  std::string project_path;  // as the UI sent it
  std::optional<std::vector<std::string>> changed_files;
  std::optional<std::string> mode;  // "full" when absent
};

// Fixed when the run starts.
struct TestRunInputs {
  std::string task_id;
  std::string project_path;  // as the UI sent it
  std::optional<std::vector<std::string>> changed_files;
  std::string mode;  // "full" adds the coverage stage
  model::ProviderSettings provider;  // holds a secret: never logged or put into an event
  platform::CancelFlag cancel;
};

}  // namespace zorv::test_agent
