#pragma once
// One agent task run synchronously against the loopback provider on a temp project, its events
// recorded.
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "agent/events.h"
#include "agent/loop.h"
#include "agent/runtime_state.h"
#include "agent/task.h"
#include "support/app_fixture.h"
#include "support/fake_provider.h"
#include "support/temp_dir.h"

namespace zorv::agent {

// A recording sink that can act on an event as it is emitted (to cancel at an exact point).
class HookedSink final : public platform::EventSink {
 public:
  void emit(std::string_view name, const Json& payload) override {
    recorder.emit(name, payload);
    std::function<void(const Json&)> hook;
    {
      std::lock_guard l(mutex_);
      hook = hook_;
    }
    if (hook) hook(payload);
  }
  void on_event(std::function<void(const Json&)> fn) {
    std::lock_guard l(mutex_);
    hook_ = std::move(fn);
  }
  std::vector<Json> payloads() const {
    std::vector<Json> out;
    for (const auto& e : recorder.named(kAgentEventName)) out.push_back(e.payload);
    return out;
  }
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const auto& p : payloads()) out.push_back(p["kind"].get<std::string>());
    return out;
  }

  testing::RecordingSink recorder;

 private:
  std::mutex mutex_;
  std::function<void(const Json&)> hook_;
};

// The project is a folder inside a temp folder of its own, so a test can put files beside it.
inline std::filesystem::path make_project(const testing::TempDir& outer) {
  std::filesystem::create_directory(outer / "proj");
  return outer / "proj";
}

struct AgentRun {
  testing::FakeProvider fake;
  testing::TempDir outer;
  std::filesystem::path project = make_project(outer);
  HookedSink sink;
  AgentTaskRuntime tasks;
  platform::CancelFlag cancel = platform::new_cancel_flag();
  AgentLoopOptions options;

  AgentTaskInputs inputs(std::string prompt = "do it") const {
    return {"sk-test", fake.base_url(), "deepseek-chat", project.string(), std::move(prompt)};
  }
  std::filesystem::path canonical_project() const { return std::filesystem::canonical(project); }

  // agent_loop alone.
  Status loop(const AgentTaskInputs& in) { return agent_loop(sink, "t1", cancel, in, options); }
  Status loop() { return loop(inputs()); }
  // The whole task body, closing event included.
  void task(const AgentTaskInputs& in) {
    tasks.insert("t1", cancel);
    run_agent_task(tasks, sink, "t1", cancel, in, options);
  }
  void task() { task(inputs()); }
};

}  // namespace zorv::agent
