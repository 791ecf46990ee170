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
#include "platform/fs.h"
#include "platform/paths.h"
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

std::optional<fs::path> env_folder(const char* name) {
  auto v = platform::env_var(name);
  if (!v || v->empty()) return std::nullopt;
  return fs::path(*v);
}

// Where the emulator looks for NAME.ini files.
std::optional<fs::path> avd_home() {
  if (auto p = env_folder("ANDROID_AVD_HOME")) return p;
  if (auto p = env_folder("ANDROID_USER_HOME")) return *p / "avd";
  if (auto p = env_folder("ANDROID_EMULATOR_HOME")) return *p / "avd";
  if (auto home = platform::home_dir()) return *home / ".android" / "avd";
  return std::nullopt;
}

// Why the emulator would end at once for this AVD: the folder its NAME.ini points at ("path", else
// "path.rel" under the AVD folder's parent) is gone or holds no config.ini. The emulator's own output
// goes nowhere, so this is the only word the user gets. Nothing when it cannot be told (no NAME.ini:
// the emulator decides).
std::optional<std::string> missing_avd_files(std::string_view name) {
  const auto home = avd_home();
  if (!home) return std::nullopt;
  const auto ini = platform::read_utf8_file(*home / (std::string(name) + ".ini"));
  if (!ini) return std::nullopt;
  std::vector<fs::path> folders;
  for (auto line : split_lines(*ini)) {
    line = trim_white_space(line);
    if (line.starts_with("path=")) folders.insert(folders.begin(), fs::path(trim_white_space(line.substr(5))));
    else if (line.starts_with("path.rel=")) folders.push_back(home->parent_path() / trim_white_space(line.substr(9)));
  }
  if (folders.empty()) return std::nullopt;
  const auto found = std::find_if(folders.begin(), folders.end(), [](const fs::path& f) { return platform::is_directory(f); });
  if (found == folders.end()) return fmt::format("its folder {} is missing", folders.front().string());
  const auto config = *found / "config.ini";
  if (!platform::is_regular_file(config)) return fmt::format("{} is missing", config.string());
  return std::nullopt;
}

Status start_emulator(std::string_view name, std::vector<std::string> args) {
  if (auto ok = check_avd_name(name); !ok) return ok;
  auto emulator = toolchain::find_emulator();
  if (!emulator) return fail("Android emulator binary not found");
  if (auto why = missing_avd_files(name)) return fail(fmt::format("failed to boot AVD '{}': {}", name, *why));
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
  auto out = run_tool({*avdmanager, {"delete", "avd", "-n", std::string(name)}, "avdmanager", timeouts.sdk, timeouts.cancel});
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
