#pragma once
// AVDs and the emulator: listing with running state, booting, deleting; and the scrcpy mirror.
// Emulators and scrcpy windows run on their own: started detached with null stdio, reaped, untracked.
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "devices/records.h"
#include "devices/state.h"

namespace zorv::devices {

// The AVDs of `emulator -list-avds`, in its order, each marked running when a running emulator
// (an adb device "emulator-…", online or not) reports its name. Without adb, or when its device
// query fails, none is running. Fails with "Android emulator binary not found" or the emulator run's
// error.
Result<std::vector<AvdInfo>> list_avds_with_state(const ToolTimeouts& timeouts = {});
// The AVD names of that listing: trimmed lines that are valid AVD names (the emulator also prints
// notes such as "INFO    | Storing crashdata in: …").
std::vector<std::string> parse_avd_names(std::string_view text);

struct BootOptions {
  bool headless = false;    // -no-window
  bool cold = false;        // -no-snapshot-load
  bool wipe = false;        // -wipe-data
  bool low_memory = false;  // -no-boot-anim -no-audio -gpu auto (also when headless)
};
// The emulator's arguments for one boot: "-avd", name, then the options' flags.
std::vector<std::string> emulator_boot_args(std::string_view name, const BootOptions& options);

// Starts the emulator for one AVD and returns at once. Fails with "invalid AVD name: …", "Android
// emulator binary not found" or "failed to boot AVD '{name}': {error}", also when the AVD's NAME.ini
// points at a folder that is gone or has no config.ini (the emulator would end at once, unseen).
Status launch_emulator(std::string_view name);
Status boot_avd_with_options(std::string_view name, const BootOptions& options);

// `avdmanager delete avd -n name`; when it fails, its last non-blank output line is the error.
Status delete_avd(std::string_view name, const ToolTimeouts& timeouts = {});

bool scrcpy_available();
// Opens a scrcpy window for the device: "-s", serial, "--no-audio".
Status launch_scrcpy(std::string_view serial);

}  // namespace zorv::devices
