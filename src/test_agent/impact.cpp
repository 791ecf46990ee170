/*
 * Builds the impact report from path texts alone. analyze_impact takes the given list or else
 * git's, names each file's role with classify_file_role, counts its lines when the path resolves
 * inside the project, and sorts the path into the affected lists. The risk level and the
 * recommended test types then follow only from which of those lists are non-empty. The name
 * functions feed both the to_json overloads and the pipeline's messages, so one spelling reaches
 * the JSON and the UI.
 */
#include "test_agent/impact.h"

#include "base/text.h"
#include "files/containment.h"
#include "git/runner.h"
#include "platform/fs.h"
#include "platform/unicode.h"
#include "test_agent/path_names.h"

namespace zorv::test_agent {

namespace fs = std::filesystem;

std::string_view risk_level_name(RiskLevel r) {
  switch (r) {
    case RiskLevel::Low: return "Low";
    case RiskLevel::Medium: return "Medium";
    case RiskLevel::High: return "High";
    case RiskLevel::Critical: return "Critical";
  }
  // Reached only for a value outside the enumerators, such as one made by a cast; it falls back to
  // the lowest level.
  return "Low";
}

std::string_view recommended_test_type_name(RecommendedTestType t) {
  switch (t) {
    case RecommendedTestType::Unit: return "unit";
    case RecommendedTestType::Widget: return "widget";
    case RecommendedTestType::Integration: return "integration";
    case RecommendedTestType::Golden: return "golden";
    case RecommendedTestType::Performance: return "performance";
  }
  return "unit";
}

void to_json(Json& j, RiskLevel r) { j = risk_level_name(r); }
void to_json(Json& j, RecommendedTestType t) { j = recommended_test_type_name(t); }

void to_json(Json& j, const ChangedFile& f) {
  j = Json::object();
  j["path"] = f.path;
  j["kind"] = f.kind;
  j["lines_added"] = f.lines_added;
  j["lines_removed"] = f.lines_removed;
}

// The enum fields are written through the overloads above, so they appear as their name strings
// rather than as numbers.
void to_json(Json& j, const ImpactReport& r) {
  j = Json::object();
  j["changed_files"] = r.changed_files;
  j["risk_level"] = r.risk_level;
  j["affected_widgets"] = r.affected_widgets;
  j["affected_providers"] = r.affected_providers;
  j["affected_business_logic"] = r.affected_business_logic;
  j["affected_routes"] = r.affected_routes;
  j["recommended_test_types"] = r.recommended_test_types;
}

std::string_view classify_file_role(std::string_view path) {
  const std::string p = platform::to_lower(path);
  // Rule order decides overlaps: "lib/screens/home_provider.dart" holds both "screen" and
  // "provider" and is a widget, because the widget rule runs first. Folder names count too, so
  // "lib/api/page.dart" is a widget as well.
  if (contains_any(p, {"screen", "page", "widget"})) return "widget";
  if (contains_any(p, {"provider", "bloc", "cubit", "notifier"})) return "provider";
  if (contains_any(p, {"service", "repository", "api"})) return "service";
  if (contains_any(p, {"route", "navigation", "go_router"})) return "route";
  if (contains_any(p, {"model", "entity"})) return "model";
  // A .yaml or .json path that matched none of the earlier words is config; for example,
  // "pubspec.yaml" lands here.
  if (p.size() > 4 && (p.ends_with(".yaml") || p.ends_with(".json"))) return "config";
  if (contains(p, "config")) return "config";
  return "other";
}

RiskLevel coverage_gap_risk(std::string_view path) {
  const std::string p = platform::to_lower(path);
  // Unlike classify_file_role, "api", "cubit" and "notifier" raise nothing here, so
  // "lib/api/client.dart" stays Low.
  if (contains_any(p, {"service", "repository", "provider", "bloc"})) return RiskLevel::High;
  if (contains_any(p, {"screen", "page", "route"})) return RiskLevel::Medium;
  return RiskLevel::Low;
}

std::string file_stem_str(std::string_view path) {
  const auto name = last_path_component(path, "/");
  // last_path_component gives nothing for an empty path, a path of only separators or "." parts,
  // or one ending in "..". The input then comes back unchanged, so "lib/.." stays "lib/..". Only
  // "/" separates here, so backslashes stay inside the name.
  if (!name) return std::string(path);
  return std::string(stem_of(*name));
}

std::vector<std::string> changed_files_from_git(const fs::path& project) {
  // -z makes git end each name with a NUL, and --relative makes names relative to the project
  // folder. A diff against HEAD shows staged and unstaged changes together.
  auto out = git::run_git(project, {"diff", "--name-only", "-z", "--relative", "HEAD"}, git::RunKind::ReadOnly);
  if (!out) out = git::run_git(project, {"diff", "--name-only", "-z", "--relative"}, git::RunKind::ReadOnly);
  std::vector<std::string> files;
  if (!out) return files;
  std::string_view rest = *out;
  // Each name ends in a NUL, and the empty check drops any empty piece. Output without a final NUL
  // still yields its last name through the npos break.
  while (!rest.empty()) {
    const auto nul = rest.find('\0');
    std::string_view name = rest.substr(0, nul);
    if (!name.empty()) files.emplace_back(name);
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  return files;
}

std::uint64_t count_text_lines(const fs::path& file) {
  // One buffer per thread, reused from file to file; a rare large file does not keep it large.
  constexpr std::size_t kKeptCapacity = std::size_t{1} << 20;
  thread_local std::string text;
  if (!platform::read_regular_file_into(file, text)) return 0;
  // Only a complete UTF-8 text is counted, so a binary file and an unreadable one both give 0.
  const std::uint64_t lines = count_utf8_lines(text).value_or(0);
  if (text.capacity() > kKeptCapacity) text = std::string();
  return lines;
}

ImpactReport analyze_impact(const fs::path& project, const std::optional<std::vector<std::string>>& changed_files) {
  // An empty list counts as no list, so an explicit [] from the UI still falls back to git.
  const std::vector<std::string> paths =
      changed_files && !changed_files->empty() ? *changed_files : changed_files_from_git(project);
  ImpactReport r;
  r.changed_files.reserve(paths.size());
  for (const auto& path : paths) {
    ChangedFile f;
    f.path = path;
    f.kind = std::string(classify_file_role(path));
    // A listed path may name anything; only what lies inside the project is read.
    if (auto inside = files::resolve_project_path(project, path)) f.lines_added = count_text_lines(*inside);
    // Only these four roles feed the affected lists; model, config and other files appear in
    // changed_files alone.
    if (f.kind == "route") r.affected_routes.push_back(path);
    if (f.kind == "widget") r.affected_widgets.push_back(path);
    if (f.kind == "provider") r.affected_providers.push_back(path);
    if (f.kind == "service") r.affected_business_logic.push_back(path);
    r.changed_files.push_back(std::move(f));
  }
  // High when any service or provider file changed. Medium only when widgets and routes both
  // changed. Otherwise the default Low stays. Critical is never chosen here. For example, one
  // screen and one route file give Medium, while a screen alone stays Low.
  if (!r.affected_business_logic.empty() || !r.affected_providers.empty())
    r.risk_level = RiskLevel::High;
  else if (!r.affected_widgets.empty() && !r.affected_routes.empty())
    r.risk_level = RiskLevel::Medium;
  // Unit always comes first. Widget changes add Widget, and route or service changes add
  // Integration, so the list holds one to three types and never Golden or Performance.
  r.recommended_test_types.push_back(RecommendedTestType::Unit);
  if (!r.affected_widgets.empty()) r.recommended_test_types.push_back(RecommendedTestType::Widget);
  if (!r.affected_routes.empty() || !r.affected_business_logic.empty())
    r.recommended_test_types.push_back(RecommendedTestType::Integration);
  return r;
}

}  // namespace zorv::test_agent
