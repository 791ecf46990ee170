#pragma once
// Running the Android tools: every run gets its arguments one by one (no shell), an empty stdin and
// a time-out after which its whole group is killed and reaped.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/runtime.h"

namespace zorv::devices {

// A prepared run of a tool.
struct ToolRun {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::string_view label;  // the tool's name in a time-out message: "adb", "emulator", …
  std::chrono::seconds timeout;
  platform::CancelFlag cancel = nullptr;  // when set: the group killed, the run Cancelled
};

struct ToolOutput {
  std::string stdout_text;  // decoded as UTF-8, invalid bytes replaced
  std::string stderr_text;
  bool success = false;  // exited with code 0
};

// Runs to the end. Fails with the operating system's error (Io) when the tool cannot start, and
// with "{label} timed out after {n} s" (TimedOut) once the time-out passed, or Cancelled once its flag
// was set.
Result<ToolOutput> run_tool(const ToolRun& run);

// The tool's stdout, with its stderr appended when the exit code is not 0 (not an error). Fails with
// "failed to spawn: {error}" when it cannot start, or the time-out error of run_tool.
Result<std::string> run_tool_output(const ToolRun& run);

// "{label} timed out after {n} s"
AppError tool_timed_out(std::string_view label, std::chrono::seconds timeout);
// A failure to start (Io) as a message: `prefix` followed by the operating system's error; other
// errors unchanged.
AppError start_failure(AppError e, std::string_view prefix);

// sdkmanager or avdmanager: the usual places under the Android SDK, else the name on PATH, else the
// highest numbered cmdline-tools/<version>/bin under the SDK.
std::optional<std::filesystem::path> locate_sdk_cmdline_tool(std::string_view tool);

}  // namespace zorv::devices
