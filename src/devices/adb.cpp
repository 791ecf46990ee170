/*
 * Drives adb for device work: listing devices, stopping an emulator, and sending input and
 * rotation settings to one device by its serial. Each call looks adb up first and fails with "adb
 * not found" when it is missing. Commands run with the tool timeout and cancel flag of
 * ToolTimeouts. query_adb_devices hands the command's stdout to parse_adb_devices, which works on
 * text alone.
 */
#include "devices/adb.h"

#include "base/text.h"
#include "base/utf8.h"
#include "devices/tools.h"
#include "platform/unicode.h"
#include "toolchain/lookups.h"

namespace zorv::devices {

namespace {

// The words of a line between runs of Unicode white space (the text is valid UTF-8: it was decoded).
std::vector<std::string_view> tokens(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0, start = 0;
  // start marks the byte after the last white space, and a word is cut only when a white-space
  // character is decoded, so a run of spaces adds no empty word; "emulator-5554   device" gives
  // two words.
  while (i < line.size()) {
    const std::size_t at = i;
    if (is_white_space(platform::next_char(line, i))) {
      if (at > start) out.push_back(line.substr(start, at - start));
      start = i;
    }
  }
  if (line.size() > start) out.push_back(line.substr(start));
  return out;
}

}  // namespace

std::vector<AdbDevice> parse_adb_devices(std::string_view text) {
  std::vector<AdbDevice> devices;
  const auto lines = split_lines(text);
  // Starts at 1, since the first line is taken as the heading; a heading that turns up later is
  // skipped by the test below.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = trim_white_space(lines[i]);
    // Older adb wrote its daemon's start ("* daemon started successfully *") to stdout, before the
    // heading or after it: neither those notes nor the heading are devices.
    if (line.starts_with('*') || line == "List of devices attached") continue;
    const auto words = tokens(line);
    if (words.empty()) continue;
    // The first word is the serial and the second the state, "unknown" when there is none;
    // "emulator-5554 device model:Pixel_7" gives emulator-5554, device and Pixel_7.
    AdbDevice d{std::string(words[0]), words.size() > 1 ? std::string(words[1]) : "unknown", std::nullopt};
    for (auto w : words) {
      if (!w.starts_with("model:")) continue;
      while (w.starts_with("model:")) w.remove_prefix(6);
      d.model = std::string(w);
      break;
    }
    devices.push_back(std::move(d));
  }
  return devices;
}

Result<std::vector<AdbDevice>> query_adb_devices(const ToolTimeouts& timeouts) {
  auto adb = toolchain::find_adb();
  if (!adb) return fail("adb not found");
  auto out = run_tool({*adb, {"devices", "-l"}, "adb", timeouts.tool, timeouts.cancel});
  if (!out) return fail(start_failure(out.error(), "failed to spawn: "));
  // A daemon that cannot start exits non-zero with its complaint on stderr; those are not devices.
  if (!out->success) {
    std::string_view why = trim_white_space(out->stderr_text);
    // The reason comes from stderr, else from stdout when stderr is blank; when both are blank the
    // message is empty.
    if (why.empty()) why = trim_white_space(out->stdout_text);
    return fail(std::string(why));
  }
  return parse_adb_devices(out->stdout_text);
}

Status stop_emulator(std::string_view serial, const ToolTimeouts& timeouts) {
  auto adb = toolchain::find_adb();
  if (!adb) return fail("adb not found");
  auto out = run_tool_output({*adb, {"-s", std::string(serial), "emu", "kill"}, "adb", timeouts.tool, timeouts.cancel});
  if (!out) return fail(out.error());
  return {};
}

Status adb_shell(std::string_view serial, const std::vector<std::string>& args, const ToolTimeouts& timeouts) {
  auto adb = toolchain::find_adb();
  if (!adb) return fail("adb not found");
  // "-s" picks the device by serial, and the caller's args follow "shell" as separate arguments.
  std::vector<std::string> argv = {"-s", std::string(serial), "shell"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto out = run_tool({*adb, std::move(argv), "adb", timeouts.tool, timeouts.cancel});
  if (!out) return fail(start_failure(out.error(), "adb shell failed: "));
  if (!out->success) return fail(std::move(out->stderr_text));
  return {};
}

Status input_tap(std::string_view serial, std::int32_t x, std::int32_t y, const ToolTimeouts& timeouts) {
  return adb_shell(serial, {"input", "tap", std::to_string(x), std::to_string(y)}, timeouts);
}

Status input_swipe(std::string_view serial, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                   std::int32_t ms, const ToolTimeouts& timeouts) {
  return adb_shell(serial,
                   {"input", "swipe", std::to_string(x1), std::to_string(y1), std::to_string(x2), std::to_string(y2),
                    std::to_string(ms)},
                   timeouts);
}

Status input_key(std::string_view serial, std::string_view keycode, const ToolTimeouts& timeouts) {
  // adb shell hands its words to the device's shell, so the keycode is quoted with
  // quote_for_posix_shell first.
  return adb_shell(serial, {"input", "keyevent", quote_for_posix_shell(keycode)}, timeouts);
}

Status input_text(std::string_view serial, std::string_view text, const ToolTimeouts& timeouts) {
  // Each space becomes "%s", which input text types as a space; "a b" is sent as "a%sb", and the
  // result is quoted like the keycode.
  std::string spaced;
  for (char c : text) {
    if (c == ' ')
      spaced += "%s";
    else
      spaced.push_back(c);
  }
  return adb_shell(serial, {"input", "text", quote_for_posix_shell(spaced)}, timeouts);
}

Status rotate_device(std::string_view serial, bool landscape, const ToolTimeouts& timeouts) {
  // Auto-rotation is turned off first, otherwise the accelerometer would override user_rotation;
  // if that step fails, no rotation is set. 1 is landscape, 0 portrait.
  if (auto off = adb_shell(serial, {"settings", "put", "system", "accelerometer_rotation", "0"}, timeouts); !off)
    return off;
  return adb_shell(serial, {"settings", "put", "system", "user_rotation", landscape ? "1" : "0"}, timeouts);
}

}  // namespace zorv::devices
