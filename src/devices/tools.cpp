#include "devices/tools.h"

#include <array>
#include <system_error>

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/process.h"
#include "toolchain/lookups.h"

namespace zorv::devices {

namespace fs = std::filesystem;

AppError tool_timed_out(std::string_view label, std::chrono::seconds timeout) {
  return AppError::timed_out(fmt::format("{} timed out after {} s", label, timeout.count()));
}

AppError start_failure(AppError e, std::string_view prefix) {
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

std::optional<fs::path> locate_sdk_cmdline_tool(std::string_view tool) {
  if (auto sdk = toolchain::find_android_sdk()) {
    const std::string name(tool);
    const std::array<fs::path, 4> candidates = {
        fs::path("cmdline-tools/latest/bin") / name, fs::path("cmdline-tools/latest/bin") / (name + ".bat"),
        fs::path("cmdline-tools/bin") / name, fs::path("tools/bin") / name};
    for (const auto& rel : candidates) {
      auto info = platform::file_info(*sdk / rel);
      if (info && info->kind == platform::FileKind::Regular) return *sdk / rel;
    }
  }
  return toolchain::find_on_path(tool);
}

}  // namespace zorv::devices
