#pragma once
// What one test-agent run is given and what it uses of the application.
#include <optional>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/runtime.h"
#include "test_agent/runtime_state.h"
#include "worker/model_config.h"
#include "worker/runtime_state.h"

namespace zorv {
struct AppContext;
}

namespace zorv::test_agent {

// References to values the application owns for its whole life.
struct TestAgentServices {
  platform::EventSink& events;
  platform::Runtime& runtime;
  TestAgentRuntime& runs;
  worker::WorkerRuntime& workers;
  AppContext& app;  // what the repair rounds' worker loop runs in
};

// Fixed when the run starts.
struct TestRunInputs {
  std::string task_id;
  std::string project_path;  // as the UI sent it
  std::optional<std::vector<std::string>> changed_files;
  std::string mode;  // "full" adds the coverage stage
  worker::ProviderSettings provider;  // holds a secret: never logged or put into an event
  platform::CancelFlag cancel;
};

}  // namespace zorv::test_agent
