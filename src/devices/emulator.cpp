#include "devices/emulator.h"

#include <algorithm>
#include <functional>
#include <future>
#include <optional>

#include <fmt/format.h>

#include "base/text.h"
#include "base/utf8.h"
#include "devices/names.h"
#include "devices/tools.h"
#include "platform/process.h"
#include "toolchain/lookups.h"

namespace zorv::devices {

namespace fs = std::filesystem;

namespace {

// The AVD name one emulator reports, or nothing.
std::optional<std::string> reported_avd_name(const fs::path& adb, const std::string& serial, const ToolTimeouts& timeouts) {
  auto name = run_tool({adb, {"-s", serial, "emu", "avd", "name"}, "adb", timeouts.avd_name, timeouts.cancel});
  if (!name || !name->success) return std::nullopt;
  const auto name_lines = split_lines(name->stdout_text);
  if (name_lines.empty()) return std::nullopt;
  return std::string(trim_white_space(name_lines.front()));
}

// The AVD names that running emulators report. Whatever fails here only leaves names out. Each
// emulator is asked at once: an answer comes over its console and can take a good part of a second,
// and the panel asks every few seconds.
std::vector<std::string> running_avd_names(const ToolTimeouts& timeouts) {
  std::vector<std::string> names;
  auto adb = toolchain::find_adb();
  if (!adb) return names;
  auto devices = run_tool({*adb, {"devices"}, "adb", timeouts.tool, timeouts.cancel});
  if (!devices || !devices->success) return names;
  const auto lines = split_lines(devices->stdout_text);
  std::vector<std::future<std::optional<std::string>>> asked;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = trim_start_white_space(lines[i]);
    const auto end = line.find_first_of(" \t");
    const std::string_view serial = line.substr(0, end);
    if (serial.size() < 9 || !serial.starts_with("emulator-")) continue;
    // An offline emulator is asked too: its console answers before adb sees it online.
    asked.push_back(std::async(std::launch::async, reported_avd_name, *adb, std::string(serial), std::cref(timeouts)));
  }
  for (auto& answer : asked)
    if (auto name = answer.get()) names.push_back(std::move(*name));
  return names;
}

Status start_emulator(std::string_view name, std::vector<std::string> args) {
  if (auto ok = check_avd_name(name); !ok) return ok;
  auto emulator = toolchain::find_emulator();
  if (!emulator) return fail("Android emulator binary not found");
  platform::ProcessSpec spec;
  spec.argv.push_back(emulator->string());
  spec.argv.insert(spec.argv.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
  auto child = platform::spawn_detached_silent(spec);
  if (!child) return fail(fmt::format("failed to boot AVD '{}': {}", name, child.error().text));
  return {};
}

}  // namespace

std::vector<std::string> parse_avd_names(std::string_view text) {
  std::vector<std::string> names;
  for (auto line : split_lines(text)) {
    const auto name = trim_white_space(line);
    if (is_valid_avd_name(name)) names.emplace_back(name);
  }
  return names;
}

Result<std::vector<AvdInfo>> list_avds_with_state(const ToolTimeouts& timeouts) {
  auto emulator = toolchain::find_emulator();
  if (!emulator) return fail("Android emulator binary not found");
  // adb is asked while the emulator lists: both start a program that takes its time.
  auto running_asked = std::async(std::launch::async, running_avd_names, std::cref(timeouts));
  auto listing = run_tool_output({*emulator, {"-list-avds"}, "emulator", timeouts.tool, timeouts.cancel});
  const auto running = running_asked.get();
  if (!listing) return fail(listing.error());
  std::vector<AvdInfo> avds;
  for (auto& name : parse_avd_names(*listing)) {
    const bool on = std::find(running.begin(), running.end(), name) != running.end();
    avds.push_back({std::move(name), on});
  }
  return avds;
}

std::vector<std::string> emulator_boot_args(std::string_view name, const BootOptions& options) {
  std::vector<std::string> args = {"-avd", std::string(name)};
  if (options.headless) args.emplace_back("-no-window");
  if (options.cold) args.emplace_back("-no-snapshot-load");
  if (options.wipe) args.emplace_back("-wipe-data");
  if (options.low_memory || options.headless) args.insert(args.end(), {"-no-boot-anim", "-no-audio", "-gpu", "auto"});
  return args;
}

Status launch_emulator(std::string_view name) { return start_emulator(name, emulator_boot_args(name, {})); }

Status boot_avd_with_options(std::string_view name, const BootOptions& options) {
  return start_emulator(name, emulator_boot_args(name, options));
}

Status delete_avd(std::string_view name, const ToolTimeouts& timeouts) {
  if (auto ok = check_avd_name(name); !ok) return ok;
  auto avdmanager = locate_sdk_cmdline_tool("avdmanager");
  if (!avdmanager) return fail("avdmanager not found");
  auto out = run_tool({*avdmanager, {"delete", "avd", "-n", std::string(name)}, "avdmanager", timeouts.sdk});
  if (!out) return fail(start_failure(out.error(), "failed to spawn: "));
  if (out->success) return {};
  // avdmanager says what went wrong last ("Error: There is no Android Virtual Device named …").
  std::string text = std::move(out->stdout_text);
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  text += out->stderr_text;
  const auto lines = split_lines(text);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (!is_blank(*it)) return fail(std::string(trim_white_space(*it)));
  return fail("avdmanager failed");
}

bool scrcpy_available() { return toolchain::find_on_path("scrcpy").has_value(); }

Status launch_scrcpy(std::string_view serial) {
  auto scrcpy = toolchain::find_on_path("scrcpy");
  if (!scrcpy) return fail("scrcpy not installed — `brew install scrcpy`");
  platform::ProcessSpec spec;
  spec.argv = {scrcpy->string(), "-s", std::string(serial), "--no-audio"};
  auto child = platform::spawn_detached_silent(spec);
  if (!child) return fail("failed to launch scrcpy: " + child.error().text);
  return {};
}

}  // namespace zorv::devices
