#pragma once
// The toolchain probe: seven checks (git, Flutter, the Android SDK, adb, the emulator, Java, Node.js)
// made by looking for SDK folders and by running each tool with a version argument. Blocking: callers
// run it on the blocking pool.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "store/state.h"
#include "toolchain/probe_state.h"
#include "toolchain/snapshot.h"

namespace zorv::toolchain {

struct DoctorCheck {
  std::string id;
  std::string label;
  std::string status;  // "ok", "warn" or "fail"; the probe sets only "ok" and "fail"
  std::string detail;
  std::optional<std::string> version;
  std::optional<std::string> path;
};

void to_json(Json& j, const DoctorCheck& c);

struct ProbeOptions {
  std::chrono::milliseconds timeout = kProbeTimeout;
};

// Runs `program` with one argument and returns stdout then stderr, trimmed (what it printed before it
// was stopped, for one that did not end in time). Absent when it cannot be started, or printed nothing
// and did not exit with 0.
std::optional<std::string> run_tool_capture(std::string_view program, std::string_view argument,
                                            const ProbeOptions& options = {});
// The text up to its first line feed, trimmed.
std::string first_output_line(std::string_view text);

std::vector<DoctorCheck> probe_environment(const ProbeOptions& options = {});
std::vector<ToolFact> to_tool_facts(const std::vector<DoctorCheck>& checks);

// The snapshot of these checks, stamped now, written over the stored one (a failed write is ignored).
void store_checks_as_snapshot(AppState& state, const std::vector<DoctorCheck>& checks);
// Probe, convert, stamp, save.
void probe_and_store_env(AppState& state, const ProbeOptions& options = {});

}  // namespace zorv::toolchain
