/*
 * Keeps the toolchain probe as one JSON setting and turns its facts into prompt text.
 * load_env_snapshot reads the setting back through parse_env_snapshot, which rejects the whole
 * snapshot if any part is malformed. is_stale compares the stored stamp with the current time.
 * format_environment_block renders either the stored facts or the file-system-only facts from
 * quick_tool_facts.
 */
#include "toolchain/snapshot.h"

#include "store/settings.h"
#include "base/utf8.h"
#include "toolchain/lookups.h"

namespace zorv::toolchain {

void to_json(Json& j, const ToolFact& f) {
  j = Json::object();
  j["name"] = f.name;
  j["present"] = f.present;
  // An absent version or path is left out of the object rather than written as null; the reader
  // accepts either form.
  if (f.version) j["version"] = *f.version;
  if (f.path) j["path"] = *f.path;
}

void to_json(Json& j, const EnvSnapshot& s) {
  j = Json::object();
  j["tools"] = s.tools;
  j["captured_at"] = s.captured_at;
}

namespace {

// Absent or null reads as none; any other non-text value fails the read.
bool read_optional_text(const Json& obj, const char* key, std::optional<std::string>& out) {
  auto it = obj.find(key);
  // On an absent or null value, out is left unchanged; read_fact presets it to nullopt.
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

std::optional<ToolFact> read_fact(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  auto name = j.find("name");
  auto present = j.find("present");
  // Both required fields must have the right JSON type, so a present given as the string "true"
  // fails the read.
  if (name == j.end() || !name->is_string() || present == j.end() || !present->is_boolean()) return std::nullopt;
  ToolFact f{name->get<std::string>(), present->get<bool>(), std::nullopt, std::nullopt};
  if (!read_optional_text(j, "version", f.version) || !read_optional_text(j, "path", f.path)) return std::nullopt;
  return f;
}

}  // namespace

std::optional<EnvSnapshot> parse_env_snapshot(std::string_view text) {
  const Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto tools = j.find("tools");
  auto captured = j.find("captured_at");
  // captured_at must be a non-negative integer; a negative or fractional stamp makes the whole
  // snapshot unreadable.
  if (tools == j.end() || !tools->is_array() || captured == j.end() || !captured->is_number_unsigned())
    return std::nullopt;
  EnvSnapshot s;
  s.captured_at = captured->get<std::uint64_t>();
  for (const auto& t : *tools) {
    auto f = read_fact(t);
    // One bad entry discards the whole snapshot, so a load never returns a partial tool list.
    if (!f) return std::nullopt;
    s.tools.push_back(std::move(*f));
  }
  return s;
}

void save_env_snapshot(AppState& state, const EnvSnapshot& snapshot) {
  (void)put_setting(state, kEnvSnapshotKey, Json(snapshot).dump());
}

std::optional<EnvSnapshot> load_env_snapshot(AppState& state) {
  auto v = get_setting(state, kEnvSnapshotKey);
  // An empty outer value and an empty inner value both read as no snapshot.
  if (!v || !*v) return std::nullopt;
  return parse_env_snapshot(**v);
}

bool is_stale(const std::optional<EnvSnapshot>& snapshot, std::uint64_t now_secs) {
  if (!snapshot) return true;
  // Unsigned subtraction would wrap for a future stamp, so the age is clamped to 0. For a stamp of
  // 1000, a now of 87400 gives an age of 86400, which is still fresh, while 87401 gives 86401,
  // which is stale.
  const std::uint64_t age = now_secs > snapshot->captured_at ? now_secs - snapshot->captured_at : 0;
  return age > kSnapshotMaxAgeSecs;
}

namespace {

constexpr std::string_view kEnvironmentHeader =
    "\n\n====\n\n"
    "KNOWN ENVIRONMENT (already verified — do NOT re-check)\n\n"
    "These toolchains were already probed on this machine. TRUST this list. Do NOT run `flutter doctor`, "
    "`--version`, `which`, or any environment/version check for a tool shown present below — proceed directly "
    "with the task.\n"
    "HARD RULES (to avoid install loops):\n"
    "1. NEVER install or reinstall any tool marked present (✓) below — it is already on this machine.\n"
    "2. If a command reports a present tool as \"not found\" / \"command not found\", that is a PATH issue, NOT a "
    "missing tool: locate it in common install dirs (or use the path shown below) and invoke it by its ABSOLUTE "
    "PATH — do not install.\n"
    "3. NEVER run the same install command twice in a task. If something still seems missing after one attempt, "
    "STOP and ask the user instead of retrying.\n"
    "4. Treat a tool as genuinely missing ONLY if it is marked ✗ MISSING below AND a real build/run command fails "
    "with \"not found\".\n"
    "\n";

}  // namespace

std::string format_environment_block(const std::vector<ToolFact>& facts) {
  // No facts give an empty string, so the prompt gets no header at all.
  if (facts.empty()) return {};
  std::string out(kEnvironmentHeader);
  for (const auto& f : facts) {
    out += "- ";
    out += f.name;
    out += f.present ? " ✓" : " ✗ MISSING";
    // An empty version or path is skipped just like an absent one.
    if (f.version && !f.version->empty()) out += " — " + *f.version;
    if (f.path && !f.path->empty()) out += " [" + *f.path + "]";
    out += '\n';
  }
  return out;
}

std::vector<ToolFact> quick_tool_facts() {
  std::vector<ToolFact> facts;
  // Only these three tools can be found without running a program. Each one found is added as
  // present, with its path and no version, and the others are left out rather than listed as
  // missing.
  const std::pair<const char*, std::optional<std::filesystem::path> (*)()> quick[] = {
      {"Flutter SDK", &find_flutter},
      {"ADB (platform-tools)", &find_adb},
      {"Android Emulator", &find_emulator},
  };
  for (const auto& [name, find] : quick)
    if (auto p = find()) facts.push_back({name, true, std::nullopt, decode_utf8_lossy(p->string())});
  return facts;
}

}  // namespace zorv::toolchain
