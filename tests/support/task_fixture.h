#pragma once
// What a worker task uses, without the application around it: a real database on a temp folder
// (migrated and seeded as at start-up), a recording sink, and the runtimes a task reaches.
#include "platform/deployment.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "worker/services.h"

namespace zorv::testing {

// Deployment values used by tests: never real keys or hosts.
Deployment test_deployment();

// Poisons the database lock as a holder that failed would: every later lock reports it.
void poison_db_lock(AppState& state);

class TaskFixture {
 public:
  explicit TaskFixture(Deployment d = test_deployment());
  // Wakes tasks that wait for the user, then joins them.
  ~TaskFixture();
  TaskFixture(const TaskFixture&) = delete;
  TaskFixture& operator=(const TaskFixture&) = delete;

  worker::WorkerServices services();
  AppState& state() { return state_; }
  const Deployment& deployment() const { return deployment_; }
  RecordingSink& sink() { return sink_; }
  worker::WorkerRuntime& workers() { return workers_; }
  vault::VaultState& vault() { return vault_; }
  platform::Runtime& runtime() { return runtime_; }

 private:
  TempDir dir_;
  RecordingSink sink_;
  Deployment deployment_;
  AppState state_;
  worker::WorkerRuntime workers_;
  vault::VaultState vault_;
  projectmap::MapBuildState map_builds_;
  toolchain::EnvProbeState env_probe_;
  // Declared last so it is destroyed first: tasks are joined while everything they use still lives.
  platform::Runtime runtime_;
};

}  // namespace zorv::testing
