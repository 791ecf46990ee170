#pragma once
// SDK set-up tasks: installing a system image and creating an AVD take minutes and ask questions on
// stdin. The tool starts with its answers written in advance; the command replies at once and every
// output line goes to the UI as a `device_setup_progress` event, ending with one "done" event.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/events.h"
#include "platform/runtime.h"
#include "devices/state.h"

namespace zorv::devices {

inline constexpr std::string_view kSetupProgressEvent = "device_setup_progress";
// Longer lines reach the UI in pieces of this size.
inline constexpr std::size_t kSetupLinePiece = std::size_t{1} << 20;

struct SetupDeps {
  platform::Runtime& runtime;
  platform::EventSink& events;
  SetupTasks& tasks;
};

// Starts the tool with `input` on its stdin (then closed) and returns once it runs; a runtime task
// reads its output. A line ends at "\n", "\r\n" or a lone "\r" (progress redraws); a line equal to
// its stream's previous one is not sent again. After the last stdout line and the tool's exit comes
// {"phase":"done","line":"","ok":exit code was 0} (2 s after the exit at the latest, when something the
// tool started still holds its stdout); the lines of what is still open may follow it. Fails with
// "failed to spawn {tool}: {error}", with no event.
Status run_with_progress_events(const SetupDeps& deps, const std::filesystem::path& tool,
                                std::vector<std::string> args, std::string input);

// sdkmanager {package}, answering "y" twenty times. Only a system-image package is accepted.
Status install_system_image(const SetupDeps& deps, std::string_view package);

// avdmanager create avd -n name -k package -d device --force, answering "no" (no custom hardware
// profile). The device profile is "pixel_6" when `device` is absent or blank, else `device` untrimmed.
Status create_avd(const SetupDeps& deps, std::string_view name, std::string_view package,
                  const std::optional<std::string>& device);

}  // namespace zorv::devices
