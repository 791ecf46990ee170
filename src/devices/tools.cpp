/*
 * Wraps platform::run_process for the Android tools, turning time-outs and cancellation into
 * AppErrors, and finds sdkmanager or avdmanager on disk. run_tool returns the raw result and
 * run_tool_output folds it into one string. locate_sdk_cmdline_tool searches fixed SDK paths
 * first, then PATH, then numbered cmdline-tools folders ranked by version_numbers.
 */
#include "devices/tools.h"

#include <array>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/process.h"
#include "toolchain/lookups.h"

namespace zorv::devices {

namespace fs = std::filesystem;

AppError tool_timed_out(std::string_view label, std::chrono::seconds timeout) {
  // With the label "adb" and 30 seconds this reads "adb timed out after 30 s".
  return AppError::timed_out(fmt::format("{} timed out after {} s", label, timeout.count()));
}

AppError start_failure(AppError e, std::string_view prefix) {
  // Only a start failure (Io) gets the prefix; time-outs and cancellations keep their kind and
  // text.
  if (e.kind != AppError::Kind::Io) return e;
  return AppError::message(std::string(prefix) + e.text);
}

Result<ToolOutput> run_tool(const ToolRun& run) {
  platform::ProcessSpec spec;
  spec.argv.reserve(run.args.size() + 1);
  spec.argv.push_back(run.program.string());
  spec.argv.insert(spec.argv.end(), run.args.begin(), run.args.end());
  platform::RunOptions options;
  options.timeout = run.timeout;
  options.cancel = run.cancel;
  auto out = platform::run_process(spec, options);
  if (!out) return fail(out.error());
  // The ending is checked before the exit status, so a killed run is never reported as an ordinary
  // failed exit.
  if (out->ending == platform::Ending::TimedOut) return fail(tool_timed_out(run.label, run.timeout));
  if (out->ending == platform::Ending::Cancelled) return fail(AppError::cancelled("Cancelled"));
  return ToolOutput{std::move(out->stdout_text), std::move(out->stderr_text), out->success()};
}

Result<std::string> run_tool_output(const ToolRun& run) {
  auto out = run_tool(run);
  if (!out) return fail(start_failure(out.error(), "failed to spawn: "));
  if (!out->success) out->stdout_text += out->stderr_text;
  return std::move(out->stdout_text);
}

namespace {

// The numbers of a version folder's name ("12.0" → 12, 0); nothing for a name that is not one.
std::optional<std::vector<unsigned long>> version_numbers(std::string_view name) {
  std::vector<unsigned long> parts;
  for (;;) {
    const auto dot = name.find('.');
    const std::string_view part = name.substr(0, dot);
    // Allowing at most nine digits keeps stoul within range even for a 32-bit unsigned long. An
    // empty part, as in "12." or ".5", means the name is not a version.
    if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
    parts.push_back(std::stoul(std::string(part)));
    if (dot == std::string_view::npos) return parts;
    name.remove_prefix(dot + 1);
  }
}

// cmdline-tools/<version>/bin/<tool>, the highest version first: the SDK manager installs a pinned
// version of the command-line tools under its own number instead of "latest".
std::optional<fs::path> versioned_cmdline_tool(const fs::path& sdk, const std::string& name) {
  auto entries = platform::list_dir(sdk / "cmdline-tools");
  if (!entries) return std::nullopt;
  std::optional<fs::path> best;
  std::optional<std::vector<unsigned long>> best_version;
  for (const auto& e : *entries) {
    if (!e.is_dir) continue;
    const fs::path candidate = sdk / "cmdline-tools" / e.name / "bin" / name;
    if (!platform::is_regular_file(candidate)) continue;
    auto version = version_numbers(e.name);
    // A numbered folder beats one that is not; among the others the listing's byte order decides.
    if (!best || (version && (!best_version || *version > *best_version))) {
      best = candidate;
      best_version = std::move(version);
    }
  }
  return best;
}

}  // namespace

std::optional<fs::path> locate_sdk_cmdline_tool(std::string_view tool) {
  const std::string name(tool);
  const auto sdk = toolchain::find_android_sdk();
  if (sdk) {
    const std::array<fs::path, 4> candidates = {
        fs::path("cmdline-tools/latest/bin") / name, fs::path("cmdline-tools/latest/bin") / (name + ".bat"),
        fs::path("cmdline-tools/bin") / name, fs::path("tools/bin") / name};
    // These fixed places win over PATH, and the numbered folders are searched only when none of
    // them exists and PATH has nothing.
    for (const auto& rel : candidates)
      if (platform::is_regular_file(*sdk / rel)) return *sdk / rel;
  }
  if (auto on_path = toolchain::find_on_path(tool)) return on_path;
  if (sdk) return versioned_cmdline_tool(*sdk, name);
  return std::nullopt;
}

}  // namespace zorv::devices
