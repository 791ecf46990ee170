#pragma once
// A Flutter project in a temp folder and a machine whose PATH holds only the fake adb, emulator and
// flutter, each logging its runs; helpers to follow a run's `test-agent-event`s.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/app_fixture.h"
#include "support/fake_tools.h"
#include "support/fakebin.h"
#include "support/temp_dir.h"
#include "test_agent/events.h"
#include "test_agent/options.h"

namespace zorv::test_agent {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr std::string_view kPubspec =
    "name: shop_app\ndescription: A shop.\nversion: 1.0.0+1\n\nenvironment:\n  sdk: '>=3.0.0 <4.0.0'\n";

// A small Flutter project: pubspec, main, one service and the developer's own widget test.
inline void write_flutter_project(const fs::path& root) {
  testing::write_file(root / "pubspec.yaml", kPubspec);
  testing::write_file(root / "lib/main.dart", "void main() {}\n");
  testing::write_file(root / "lib/services/auth_service.dart", "class AuthService {\n  bool signIn() => true;\n}\n");
  testing::write_file(root / "test/widget_test.dart", "// the developer's own test\n");
}

// Waits short enough for tests; the cancel poll stays as the product has it.
inline TestAgentOptions quick_options() {
  TestAgentOptions o;
  o.device_wait = 2s;
  o.device_poll = 20ms;
  o.launch_wait = 5s;
  o.repair_pause = 10ms;
  o.test_timeout = 20s;
  return o;
}

class FakeMachine {
 public:
  FakeMachine() {
    for (auto t : {"adb", "emulator", "flutter"}) testing::link_fake(sandbox_, t);
    fs::create_directories(scratch_.path() / "tmp");
  }
  const fs::path& scratch() const { return scratch_.path(); }
  fs::path log() const { return log_; }
  // The fake flutter's runs with this first argument ("test", "run").
  std::vector<std::vector<std::string>> flutter_runs(std::string_view command) const {
    std::vector<std::vector<std::string>> out;
    for (std::string_view line : lines()) {
      const auto at = line.find(" argv ");
      if (at == std::string_view::npos) continue;
      std::vector<std::string> args;
      for (auto rest = line.substr(at + 6); !rest.empty();) {
        const auto open = rest.find('['), close = rest.find(']', open);
        if (open == std::string_view::npos || close == std::string_view::npos) break;
        args.emplace_back(rest.substr(open + 1, close - open - 1));
        rest.remove_prefix(close + 1);
      }
      if (!args.empty() && args[0] == command) out.push_back(std::move(args));
    }
    return out;
  }
  // The pids a hanging fake left behind ("PID child CHILD").
  std::vector<int> child_pids() const {
    std::vector<int> out;
    for (std::string_view line : lines()) {
      const auto at = line.find(" child ");
      if (at != std::string_view::npos) out.push_back(std::stoi(std::string(line.substr(at + 7))));
    }
    return out;
  }

 private:
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    const std::string all = fs::exists(log_) ? testing::read_file(log_) : std::string();
    std::size_t start = 0;
    while (start < all.size()) {
      auto end = all.find('\n', start);
      if (end == std::string::npos) end = all.size();
      out.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }

  testing::ToolSandbox sandbox_;
  testing::TempDir scratch_;
  fs::path log_ = scratch_.path() / "fake.log";
  testing::ScopedEnv log_env_{"FAKE_LOG", log_.string()};
  // The runs' launch logs go to the temporary folder: this machine's own.
  testing::ScopedEnv tmpdir_{"TMPDIR", (scratch_.path() / "tmp").string()};

 public:
  // Set per test; restored when the machine goes.
  testing::ScopedEnv flutter_test{"FAKE_FLUTTER_TEST", std::nullopt};
  testing::ScopedEnv flutter_run{"FAKE_FLUTTER_RUN", "launch-exits"};
  testing::ScopedEnv state_dir{"FAKE_STATE_DIR", std::nullopt};
  testing::ScopedEnv boot_polls{"FAKE_BOOT_POLLS", std::nullopt};
  testing::ScopedEnv snapshot{"FAKE_FLUTTER_SNAPSHOT", (scratch_.path() / "seen").string()};
};

// The test-agent events of one run, in order.
inline std::vector<Json> run_events(const testing::RecordingSink& sink, std::string_view task_id) {
  std::vector<Json> out;
  for (const auto& e : sink.named(kTestAgentEventName))
    if (e.payload.value("task_id", "") == task_id) out.push_back(e.payload);
  return out;
}

inline bool is_final(const Json& e) { return e["phase"] == "complete" || e["phase"] == "error"; }

// Waits for the run's final event; false when none came within the bound.
inline bool wait_final(const testing::RecordingSink& sink, std::string_view task_id,
                       std::chrono::milliseconds bound = 60s) {
  return sink.wait_for(
      [&](const std::vector<testing::RecordedEvent>& evs) {
        for (const auto& e : evs)
          if (e.name == kTestAgentEventName && e.payload.value("task_id", "") == task_id && is_final(e.payload))
            return true;
        return false;
      },
      bound);
}

// Waits for an event of the run with this progress value.
inline bool wait_pct(const testing::RecordingSink& sink, std::string_view task_id, int pct,
                     std::chrono::milliseconds bound = 30s) {
  return sink.wait_for(
      [&](const std::vector<testing::RecordedEvent>& evs) {
        for (const auto& e : evs)
          if (e.name == kTestAgentEventName && e.payload.value("task_id", "") == task_id &&
              e.payload["progress_pct"] == pct)
            return true;
        return false;
      },
      bound);
}

// "pct message" per event, the run's story at a glance.
inline std::vector<std::string> story(const std::vector<Json>& events) {
  std::vector<std::string> out;
  for (const auto& e : events)
    out.push_back(std::to_string(e["progress_pct"].get<int>()) + " " + e.value("message", std::string("<none>")));
  return out;
}

}  // namespace zorv::test_agent
