#pragma once
// Everything the commands and tasks share, built once by setup_app. Nothing is global: tests build
// their own context on a temp folder.
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/deployment.h"
#include "store/state.h"
#include "agent/runtime_state.h"
#include "devices/state.h"
#include "platform/events.h"
#include "platform/runtime.h"
#include "projectmap/build_state.h"
#include "test_agent/runtime_state.h"
#include "toolchain/probe_state.h"
#include "vault/state.h"
#include "webpreview/flutter_run.h"
#include "webpreview/runtime_state.h"
#include "worker/runtime_state.h"

namespace zorv {

struct AppContext {
  AppContext(Deployment d, std::filesystem::path dir, Db db, platform::EventSink& sink)
      : deployment(std::move(d)), data_dir(std::move(dir)), events(sink), state(std::move(db)) {
    // A device listing still waiting on a tool when the app closes ends with it.
    devices.timeouts.cancel = shutdown;
    test_agents.record_folder = data_dir / test_agent::kTestRecordFolder;
  }
  // Tells long waits that the app is closing, wakes the test-agent runs, the worker and agent tasks
  // and ends the child processes (Flutter runs, SDK set-up tools) before the runtime joins their
  // tasks and readers.
  ~AppContext() {
    shutdown->store(true);
    test_agents.cancel_all();
    workers.cancel_all();
    agent_tasks.cancel_all();
    stop_child_processes();
  }
  // What must not outlive the app: every listed Flutter run and SDK set-up tool, its whole group stopped
  // and reaped.
  void stop_child_processes() {
    webpreview::stop_all_flutter_runs(*previews);
    devices.setups.stop_all();
  }
  // Before the process ends without joining its tasks: the agents' tasks and test-agent runs are
  // cancelled and given up to `bound` to end, since a cancelled task stops the command it runs (its
  // whole group) on its way out and a run removes the tests it wrote; otherwise a command the agent
  // started would run on after the window closed. Then the child processes go as above.
  void stop_for_exit(std::chrono::milliseconds bound) {
    shutdown->store(true);
    test_agents.cancel_all();
    workers.cancel_all();
    agent_tasks.cancel_all();
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const auto running = [this] {
      std::lock_guard l(workers.cancel_mutex);
      return !workers.cancel_flags.empty() || agent_tasks.size() > 0 || test_agents.size() > 0;
    };
    while (running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop_child_processes();
  }
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  Deployment deployment;
  std::filesystem::path data_dir;
  platform::EventSink& events;
  // Set once the app is closing: waits on outside services (a sign-in, a provider) watch it.
  platform::CancelFlag shutdown = platform::new_cancel_flag();

  // Managed values, in the order they are registered.
  AppState state;
  agent::AgentTaskRuntime agent_tasks;
  worker::WorkerRuntime workers;
  std::shared_ptr<webpreview::WebPreviewRuntime> previews = std::make_shared<webpreview::WebPreviewRuntime>();
  vault::VaultState vault;
  test_agent::TestAgentRuntime test_agents;
  projectmap::MapBuildState map_builds;

  // One background environment refresh at a time, and the probe's time-out.
  toolchain::EnvProbeState env_probe;

  // Device tool time-outs and the running SDK set-up tasks.
  devices::DeviceRuntime devices;

  // Declared last so it is destroyed first: tasks are joined while everything they use still lives.
  platform::Runtime runtime;
};

struct SetupOptions {
  Deployment deployment;
  // The folder that holds zorv.db; when unset, the per-user data folder named after the identifier.
  std::optional<std::filesystem::path> data_dir;
  platform::EventSink* events = nullptr;  // required
};

// Opens and migrates the database, seeds the default provider settings and builds the managed state.
// The error is a Message holding the exact start-up message ("app data dir unavailable", "failed to
// open database: …").
Result<std::unique_ptr<AppContext>> setup_app(const SetupOptions& options);

}  // namespace zorv
