#pragma once
// Running the generated tests: the one device acquisition of a run, then at every execution the
// tests written, `flutter test` run and the tests removed, and with a device a launch check of the
// app. Problems become failure records of the result; only a cancel ends an execution early.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "platform/runtime.h"
#include "test_agent/events.h"
#include "test_agent/generator.h"
#include "test_agent/options.h"

namespace zorv::test_agent {

enum class FailureType { TestBug, CodeBug, EnvironmentBug, Flaky };
std::string_view failure_type_name(FailureType t);  // "test_bug", "code_bug", "environment_bug", "flaky"

struct TestFailure {
  std::string test_name;  // "test_suite", "ui_layout", "app_launch" or "runtime_ui"
  std::string file_path;  // "test/", "lib/" or "lib/main.dart"
  std::optional<std::uint32_t> line;
  std::string error_message;
  FailureType failure_type = FailureType::CodeBug;
};

struct TestRunResult {
  std::uint64_t total = 0;  // the generated tests handed to the execution
  std::uint64_t passed = 0;
  std::uint64_t failed = 0;
  std::uint64_t skipped = 0;
  std::uint64_t duration_ms = 0;  // writing, `flutter test`, diagnosis and removal
  std::vector<TestFailure> failures;
  float coverage_before = 0.0f;
  float coverage_after = 0.0f;
};

void to_json(Json& j, FailureType t);
void to_json(Json& j, const TestFailure& f);
void to_json(Json& j, const TestRunResult& r);

// Whether a repair round could help: a failure that is not the environment's.
bool has_repairable_failure(const TestRunResult& r);

inline constexpr std::string_view kTestTimeoutMessage = "flutter test timed out after 30 minutes";

// The path of the Flutter tool for the project, or "flutter" for the search path when it is not found.
std::string flutter_program(const std::filesystem::path& project);

// Events 50 to 57: a running Android device, else an emulator booted from the first AVD, then a
// wait for a device to come online. The device id, or none; Cancelled when the flag was set.
Result<std::optional<std::string>> acquire_device(const RunEvents& events, const platform::CancelFlag& cancel,
                                                  const TestAgentOptions& options);

// One execution (events 61 to 64). Cancelled when the flag was set during `flutter test` or the
// launch check; what it started is killed and reaped and the written tests are removed first. The
// tests it writes are recorded in `record_folder` (TestAgentRuntime's) while they are on disk; an
// empty path records nothing.
Result<TestRunResult> run_test_execution(const RunEvents& events, const std::filesystem::path& project,
                                         const std::vector<GeneratedTest>& tests,
                                         const std::optional<std::string>& device,
                                         const platform::CancelFlag& cancel, const TestAgentOptions& options,
                                         const std::filesystem::path& record_folder);

// What executions of a program no longer running (killed, crashed) left in projects, as their
// records name it: each file still byte for byte as written (one the developer changed since stays),
// then the folders made for them once empty, then the record. Records of a running program stay.
// Call once that program's `flutter test` is ended.
void remove_abandoned_tests(const std::filesystem::path& record_folder);

// The launch check's log of a run: zorv_run_{process id}_{task id}.log in the temporary folder. It
// stays for the run's later executions and is removed when the run ends.
Result<std::filesystem::path> run_log_path(std::string_view task_id);
void remove_run_log(std::string_view task_id);

// Whether a `flutter run` output shows the app running (markers compared without case).
bool app_launched(std::string_view log_text);

// Sleeps for `total`, waking every `poll` to look at the flag; false when it was set.
bool cancellable_sleep(std::chrono::milliseconds total, const platform::CancelFlag& cancel,
                       std::chrono::milliseconds poll);

}  // namespace zorv::test_agent
