#pragma once
// Runs the agent's command lines in the project folder through the command interpreter: in the
// foreground with a time-out, or detached in the background with its output in .zorv/run.log.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/runtime.h"

namespace zorv::worker {

extern const std::vector<std::string_view> kDevServerPhrases;
extern const std::vector<std::string_view> kInstallerPhrases;

inline constexpr int kDefaultTimeoutSecs = 300;
inline constexpr int kInstallerTimeoutSecs = 1800;

struct CommandMode {
  bool background = false;
  int timeout_secs = kDefaultTimeoutSecs;  // foreground only
};
// Background for lines ending in "&" and dev servers; the long time-out for installers.
CommandMode choose_command_mode(std::string_view command);

struct RunCommandOptions {
  // The task's cancel flag: a cancelled run kills the command's whole process group.
  platform::CancelFlag cancel;
  // Replaces the mode's time-out (tests); the time-out message still names the mode's seconds.
  std::optional<std::chrono::milliseconds> timeout_override;
  std::chrono::milliseconds kill_grace{3000};
  // The Flutter tools' lines: a path argument that happens to hold a dev-server phrase ("vite" in
  // "invite_test.dart") must not send the run to the background.
  bool foreground_only = false;
};

inline constexpr std::string_view kCommandCancelled = "command cancelled";

// `command_to_run` has vault values filled in; only `command_to_show` may appear in a returned
// text. Foreground: stdout then stderr, "(no output)" when blank, then "\nCommand exited with code
// {}.". Errors: "command timed out after {}s" (the group is killed), "command cancelled",
// "spawn failed: {}", "failed to start background process: {}".
Result<std::string> run_shell_command(const std::filesystem::path& project, std::string_view command_to_run,
                                      std::string_view command_to_show, const RunCommandOptions& options = {});

// The background start alone (what run_shell_command does for background lines).
Result<std::string> start_background_command(const std::filesystem::path& project, std::string_view command_to_run,
                                             std::string_view command_to_show);

}  // namespace zorv::worker
