#pragma once
// adb: the device listing, stopping an emulator, and input through the device's shell.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "devices/records.h"
#include "devices/state.h"

namespace zorv::devices {

// The devices of `adb devices -l`, in its order. Fails with "adb not found", or with adb's trimmed
// stderr when adb exits with an error (its daemon cannot start).
Result<std::vector<AdbDevice>> query_adb_devices(const ToolTimeouts& timeouts = {});
// Its text: the heading line is skipped, then one device per non-blank line; adb's own notes (lines
// that begin with "*") and a heading further down are not devices.
std::vector<AdbDevice> parse_adb_devices(std::string_view text);

// `adb -s serial emu kill`; only a failure to run adb is reported.
Status stop_emulator(std::string_view serial, const ToolTimeouts& timeouts = {});

// Runs `adb -s serial shell args…`. adb joins the words with spaces into one command line for the
// device's shell, so words that carry user text must be quoted (quote_for_posix_shell). Fails with
// "adb not found", "adb shell failed: {error}" when adb cannot start, or adb's stderr as it is.
Status adb_shell(std::string_view serial, const std::vector<std::string>& args, const ToolTimeouts& timeouts = {});

Status input_tap(std::string_view serial, std::int32_t x, std::int32_t y, const ToolTimeouts& timeouts = {});
Status input_swipe(std::string_view serial, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                   std::int32_t ms, const ToolTimeouts& timeouts = {});
Status input_key(std::string_view serial, std::string_view keycode, const ToolTimeouts& timeouts = {});
// Spaces become "%s" (the device's input command turns them back), then the text is quoted.
Status input_text(std::string_view serial, std::string_view text, const ToolTimeouts& timeouts = {});
// Automatic rotation off, then portrait (0) or landscape (1).
Status rotate_device(std::string_view serial, bool landscape, const ToolTimeouts& timeouts = {});

}  // namespace zorv::devices
