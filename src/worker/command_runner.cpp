#include "worker/command_runner.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/child_env.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/unicode.h"
#include "base/text.h"
#include "base/utf8.h"

namespace zorv::worker {

namespace fs = std::filesystem;

const std::vector<std::string_view> kDevServerPhrases = {
    "flutter run", "npm run dev", "npm start", "yarn dev",         "yarn start",    "pnpm dev",  "pnpm start",
    "expo start",  "react-native run", "next dev", "vite",         "ng serve",      "gradlew bootrun",
    "rails server", "rails s",  "python -m http.server", "npx serve", "watchman", "dotnet run", "go run"};

const std::vector<std::string_view> kInstallerPhrases = {
    "winget install", "choco install", "scoop install", "brew install",     "apt-get install", "apt install",
    "snap install",   "sdkmanager",    "flutter precache", "flutter doctor", "flutter create", "gem install",
    "pip install",    "npm install",   "npm i ",        "yarn install",     "pnpm install",    "pod install",
    "gradlew",        "./gradlew",     "react-native init", "nodesource",   "xcode-select"};

namespace {

// Trailing white space and every trailing "&" removed, then trimmed.
std::string_view background_command_text(std::string_view command) {
  std::string_view c = trim_end_white_space(command);
  while (!c.empty() && c.back() == '&') c.remove_suffix(1);
  return trim_white_space(c);
}

}  // namespace

CommandMode choose_command_mode(std::string_view command) {
  const std::string lower = platform::to_lower(command);
  const std::string_view l(lower);
  if (!trim_end_white_space(l).empty() && trim_end_white_space(l).back() == '&')
    return {true, 0};
  if (l.find("pod install") == std::string_view::npos && contains_any(l, kDevServerPhrases)) return {true, 0};
  return {false, contains_any(l, kInstallerPhrases) ? kInstallerTimeoutSecs : kDefaultTimeoutSecs};
}

Result<std::string> start_background_command(const fs::path& project, std::string_view command_to_run,
                                             std::string_view command_to_show) {
  auto failed = [](std::string_view why) {
    return fail(fmt::format("failed to start background process: {}", why));
  };
  // Opened here and handed over as the child's stdout and stderr: the command text is never
  // combined with the project path, so no folder name can change what the shell runs. A cloned
  // project can hold a linked .zorv or log: neither is followed out of the project.
  auto log = platform::open_for_output_beneath(project, fs::path(".zorv") / "run.log");
  if (!log) return failed(os_error_text(log.error().value()));
  platform::ProcessSpec spec;
  spec.argv = platform::interpreter_argv(background_command_text(command_to_run));
  spec.cwd = project;
  spec.env = platform::unattended_command_env();
  auto child = platform::spawn_detached(spec, log->get());
  if (!child) return failed(child.error().text);
  return fmt::format(
      "Started in the BACKGROUND (detached): `{}`.\nIt keeps running independently — output is logged to "
      ".zorv/run.log. The task is NOT blocked; do NOT wait on this command — proceed or finish the task.",
      background_command_text(command_to_show));
}

Result<std::string> run_shell_command(const fs::path& project, std::string_view command_to_run,
                                      std::string_view command_to_show, const RunCommandOptions& options) {
  CommandMode mode = choose_command_mode(command_to_run);
  if (mode.background && options.foreground_only) mode = {false, kDefaultTimeoutSecs};
  if (mode.background) return start_background_command(project, command_to_run, command_to_show);

  platform::ProcessSpec spec;
  spec.argv = platform::interpreter_argv(command_to_run);
  spec.cwd = project;
  spec.env = platform::unattended_command_env();
  spec.owned = true;
  // No controlling terminal: a prompt on it (sudo's password, ssh's host key) fails at once instead
  // of stopping the command until its time-out, as it would when the program was started from one.
  spec.new_session = true;
  platform::RunOptions run;
  run.timeout = options.timeout_override.value_or(std::chrono::seconds(mode.timeout_secs));
  run.cancel = options.cancel;
  run.kill_grace = options.kill_grace;
  auto out = platform::run_process(spec, run);
  if (!out) return fail(fmt::format("spawn failed: {}", out.error().text));
  if (out->ending == platform::Ending::TimedOut) return fail(AppError::timed_out(fmt::format("command timed out after {}s", mode.timeout_secs)));
  if (out->ending == platform::Ending::Cancelled) return fail(AppError::cancelled(std::string(kCommandCancelled)));

  std::string text = out->stdout_text + out->stderr_text;
  if (is_blank(text)) text = "(no output)";
  // A signal has no exit code; the shell's convention of 128 + signal stands in for it.
  const int code = out->status.exited() ? out->status.code : 128 + out->status.signal;
  text += fmt::format("\n{}{}.", kCommandExitPrefix, code);
  return text;
}

}  // namespace zorv::worker
