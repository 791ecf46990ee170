#include "toolchain/probe.h"

#include "platform/clock.h"
#include "platform/process.h"
#include "base/utf8.h"
#include "toolchain/lookups.h"

namespace zorv::toolchain {

namespace fs = std::filesystem;

void to_json(Json& j, const DoctorCheck& c) {
  j = Json::object();
  j["id"] = c.id;
  j["label"] = c.label;
  j["status"] = c.status;
  j["detail"] = c.detail;
  if (c.version) j["version"] = *c.version;
  if (c.path) j["path"] = *c.path;
}

std::optional<std::string> run_tool_capture(std::string_view program, std::string_view argument,
                                            const ProbeOptions& options) {
  platform::ProcessSpec spec;
  spec.argv = {std::string(program), std::string(argument)};
  platform::RunOptions run;
  run.timeout = options.timeout;
  auto out = platform::run_process(spec, run);
  if (!out || out->ending == platform::Ending::Cancelled) return std::nullopt;
  // Whatever the tool printed shows it is there, also when it was then stopped for hanging (flutter
  // waiting for another command's startup lock); a silent one counts only when it exited with 0.
  std::string text(trim_white_space(out->stdout_text + out->stderr_text));
  if (!text.empty()) return text;
  if (out->ending != platform::Ending::Exited || !out->status.success()) return std::nullopt;
  return text;
}

std::string first_output_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return std::string(trim_white_space(line));
}

namespace {

DoctorCheck failed(std::string id, std::string label, std::string detail) {
  return {std::move(id), std::move(label), "fail", std::move(detail), std::nullopt, std::nullopt};
}

DoctorCheck found(std::string id, std::string label, std::string detail) {
  return {std::move(id), std::move(label), "ok", std::move(detail), std::nullopt, std::nullopt};
}

// What a tool may print before its version: Flutter's welcome box on its first run, the JVM's
// "Picked up JAVA_TOOL_OPTIONS: …" notes.
enum class Preamble { None, Flutter, Jvm };

// The line of a tool's output that gives its version: the first, past the tool's preamble. Output
// without such a line keeps its first line, which says what the tool did instead.
std::string version_line(Preamble preamble, std::string_view text) {
  const auto first = first_output_line(text);
  if (preamble == Preamble::None) return first;
  for (std::string_view rest = text; !rest.empty();) {
    const auto nl = rest.find('\n');
    const std::string line = first_output_line(rest.substr(0, nl));
    if (preamble == Preamble::Flutter && line.starts_with("Flutter ")) return line;
    if (preamble == Preamble::Jvm && !line.empty() && !line.starts_with("Picked up ")) return line;
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return first;
}

// Checks that run a tool from PATH and keep its version line.
DoctorCheck version_check(std::string id, std::string label, const char* program, const char* argument,
                          std::string fail_detail, std::string ok_detail, const ProbeOptions& options,
                          Preamble preamble = Preamble::None) {
  auto out = run_tool_capture(program, argument, options);
  if (!out) return failed(std::move(id), std::move(label), std::move(fail_detail));
  DoctorCheck c = found(std::move(id), std::move(label), std::move(ok_detail));
  c.version = version_line(preamble, *out);
  return c;
}

// The program to run for a found tool: its path when that is valid text, else the bare name.
std::string runnable(const fs::path& program, const char* fallback) {
  const std::string s = program.string();
  return is_valid_utf8(s) ? s : std::string(fallback);
}

std::string display(const fs::path& p) { return decode_utf8_lossy(p.string()); }

// An AVD's name is letters, digits, '.', '_' and '-' (what avdmanager accepts); the emulator's own log
// lines ("INFO    | Storing crashdata in: …", printed before the list since version 34) are not AVDs.
bool names_an_avd(std::string_view line) {
  const auto name = trim_white_space(line);
  if (name.empty() || name.front() == '-') return false;
  for (const char c : name) {
    const bool ascii_alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!ascii_alnum && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

std::size_t count_avd_lines(std::string_view text) {
  std::size_t n = 0;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (names_an_avd(line)) ++n;
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return n;
}

// A check that failed on PATH, tried again with the tool found at `where`: the same tool the build
// runs when PATH has none.
DoctorCheck or_found_at(DoctorCheck c, const std::optional<fs::path>& where, const char* id, const char* name,
                        const char* flag, Preamble preamble, const ProbeOptions& options) {
  if (c.status != "fail" || !where) return c;
  const auto out = run_tool_capture(runnable(*where, id), flag, options);
  if (!out) return c;
  DoctorCheck installed = found(id, name, "Found");
  installed.version = version_line(preamble, *out);
  installed.path = display(*where);
  return installed;
}

// flutter on PATH; else the one the Run panel and the test agent use from the usual install folders
// (a git checkout under the home folder, fvm's default, the snap's), which is there all the same.
DoctorCheck flutter_check(const ProbeOptions& options) {
  return or_found_at(version_check("flutter", "Flutter SDK", "flutter", "--version",
                                   "flutter not found on PATH — install from flutter.dev", "Found", options,
                                   Preamble::Flutter),
                     find_flutter(), "flutter", "Flutter SDK", "--version", Preamble::Flutter, options);
}

// java on PATH; else the JDK JAVA_HOME names, which Gradle and flutter build with when PATH has none.
DoctorCheck java_check(const ProbeOptions& options) {
  return or_found_at(version_check("java", "Java JDK", "java", "-version", "java not found — install JDK 17+", "Found",
                                   options, Preamble::Jvm),
                     find_java_home_java(), "java", "Java JDK", "-version", Preamble::Jvm, options);
}

}  // namespace

std::vector<DoctorCheck> probe_environment(const ProbeOptions& options) {
  std::vector<DoctorCheck> checks;
  checks.push_back(version_check("git", "Git", "git", "--version", "git not found on PATH", "Found", options));
  checks.push_back(flutter_check(options));

  if (auto sdk = find_android_sdk()) {
    DoctorCheck c = found("android_sdk", "Android SDK", "Found");
    c.path = display(*sdk);
    checks.push_back(std::move(c));
  } else {
    checks.push_back(failed("android_sdk", "Android SDK", "ANDROID_HOME not set and no SDK in default locations"));
  }

  if (auto adb = find_adb()) {
    DoctorCheck c = found("adb", "ADB (platform-tools)", "Found");
    c.version = first_output_line(run_tool_capture(runnable(*adb, "adb"), "--version", options).value_or(""));
    c.path = display(*adb);
    checks.push_back(std::move(c));
  } else {
    checks.push_back(failed("adb", "ADB (platform-tools)", "adb not found"));
  }

  if (auto emulator = find_emulator()) {
    const auto out = run_tool_capture(runnable(*emulator, "emulator"), "-list-avds", options).value_or("");
    DoctorCheck c = found("emulator", "Android Emulator", std::to_string(count_avd_lines(out)) + " AVD(s) defined");
    c.path = display(*emulator);
    checks.push_back(std::move(c));
  } else {
    checks.push_back(failed("emulator", "Android Emulator", "emulator binary not found"));
  }

  checks.push_back(java_check(options));
  checks.push_back(version_check("node", "Node.js", "node", "-v", "node not found — needed for React Native",
                                 "Found (React Native ready)", options));
  return checks;
}

std::vector<ToolFact> to_tool_facts(const std::vector<DoctorCheck>& checks) {
  std::vector<ToolFact> facts;
  facts.reserve(checks.size());
  for (const auto& c : checks) facts.push_back({c.label, c.status != "fail", c.version, c.path});
  return facts;
}

void store_checks_as_snapshot(AppState& state, const std::vector<DoctorCheck>& checks) {
  save_env_snapshot(state, EnvSnapshot{to_tool_facts(checks), platform::unix_now_secs()});
}

void probe_and_store_env(AppState& state, const ProbeOptions& options) {
  store_checks_as_snapshot(state, probe_environment(options));
}

}  // namespace zorv::toolchain
