// The FLUTTER PROJECT INTELLIGENCE section: what pubspec.yaml, the lib/ folders and
// analysis_options.yaml say about the project's conventions.
#include <vector>

#include "base/text.h"
#include "base/utf8.h"
#include "platform/fs.h"
#include "worker/prompt.h"

namespace zorv::worker {

namespace {


// A pubspec dependency name and the state-management label it reports; several packages share one
// label.
struct StatePackage {
  std::string_view package;
  std::string_view label;
};

// Scanned in this order, so labels come out in table order and each label only once: a project
// with riverpod and flutter_riverpod reports a single Riverpod.
constexpr StatePackage kStateManagementPackages[] = {
    {"flutter_riverpod", "Riverpod"}, {"hooks_riverpod", "Riverpod"}, {"riverpod", "Riverpod"},
    {"flutter_bloc", "BLoC"},         {"bloc", "BLoC"},               {"provider", "Provider"},
    {"get", "GetX"},                  {"getx", "GetX"},               {"mobx", "MobX"},
    {"flutter_redux", "Redux"},       {"redux", "Redux"},             {"get_it", "GetIt (service locator)"},
    {"stacked", "Stacked"},           {"signals", "Signals"},
};

// Caps only the listing, which takes dependencies in pubspec order; every dependency still counts
// when detecting state management.
constexpr std::size_t kMaxListedDependencies = 24;

std::string_view strip_quotes(std::string_view s) {
  while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
  return s;
}

// The trimmed text before the first colon, or the whole trimmed text when there is no colon.
std::string_view before_colon(std::string_view s) { return trim_white_space(s.substr(0, s.find(':'))); }

struct PubspecFacts {
  std::string package_name;
  std::string dart_sdk;
  std::string flutter_sdk;
  std::vector<std::string> dependencies;
};

// The first pass reads the name and SDK constraints from any line at any nesting. The second
// collects the direct entries of dependencies and dev_dependencies.
PubspecFacts read_pubspec_facts(std::string_view pubspec) {
  PubspecFacts facts;
  const auto lines = split_lines(pubspec);
  for (const auto raw : lines) {
    const auto line = trim_white_space(raw);
    if (line.starts_with("name:")) {
      const auto value = trim_white_space(line.substr(5));
      // The first non-empty name wins, so a later nested name: key cannot replace it.
      if (facts.package_name.empty() && !value.empty()) facts.package_name = value;
    } else if (line.starts_with("sdk:")) {
      const auto value = strip_quotes(trim_white_space(line.substr(4)));
      // Needs a version-like value, so a dependency's sdk: flutter is skipped; a later matching
      // line overwrites an earlier one.
      if (contains(value, ".") || contains(value, ">=") || contains(value, "^")) facts.dart_sdk = value;
    } else if (line.starts_with("flutter:")) {
      const auto value = strip_quotes(trim_white_space(line.substr(8)));
      // Only a value starting with a digit or holding >= counts, which skips flutter: section
      // headers whose value is empty.
      if (contains(value, ">=") || (!value.empty() && value.front() >= '0' && value.front() <= '9')) {
        facts.flutter_sdk = value;
      }
    }
  }

  bool in_dependencies = false;
  for (const auto line : lines) {
    // An unindented line with a colon opens a top-level section and is never itself a dependency.
    // An unindented line without a colon, such as a comment, leaves the state unchanged.
    if (!line.empty() && line.front() != ' ' && line.front() != '\t' && contains(line, ":")) {
      const auto key = before_colon(line);
      in_dependencies = key == "dependencies" || key == "dev_dependencies";
      continue;
    }
    if (!in_dependencies || is_blank(line)) continue;
    const auto trimmed = trim_white_space(line);
    if (trimmed.starts_with("#")) continue;
    // Three or more bytes of indentation: a nested key (sdk:, version:) under a dependency.
    if (line.size() - trim_start_white_space(line).size() >= 3) continue;
    const auto name = before_colon(trimmed);
    // Skips the flutter and flutter_test SDK entries and a bare sdk key. A name in both sections
    // is kept twice. Example: "  http: ^1.0.0" yields http.
    if (name.empty() || name == "flutter" || name == "flutter_test" || name == "sdk") continue;
    facts.dependencies.emplace_back(name);
  }
  return facts;
}

bool is_folder(const std::filesystem::path& p) { return platform::is_directory(p); }

std::string_view architecture_of(const std::filesystem::path& project) {
  const auto has = [&](std::string_view rel) { return is_folder(project / rel); };
  // Checks run in order and the first hit wins. A project with lib/features and lib/domain is
  // feature-first; lib/presentation without both domain and data falls through to layered.
  if (has("lib/features") || has("lib/src/features")) return "feature-first (lib/features/*)";
  if (has("lib/domain") && has("lib/data") && (has("lib/presentation") || has("lib/ui"))) {
    return "clean architecture (domain/data/presentation)";
  }
  if (has("lib/presentation") || has("lib/screens") || has("lib/pages")) return "layered (screens/widgets/services)";
  return "flat / unspecified";
}

std::string_view lint_ruleset_of(const std::filesystem::path& project) {
  // A missing or unreadable file reads as empty and reports none configured. Tests run in order,
  // so a file naming both very_good_analysis and flutter_lints reports very_good_analysis.
  const auto options = platform::read_utf8_file(project / "analysis_options.yaml").value_or(std::string{});
  if (contains(options, "very_good_analysis")) return "very_good_analysis (strict)";
  if (contains(options, "flutter_lints")) return "flutter_lints (recommended)";
  if (contains(options, "package:lints") || contains(options, "lints/recommended")) return "lints (core/recommended)";
  if (is_blank(options)) return "none configured";
  return "custom analysis_options.yaml";
}

}  // namespace

std::optional<std::string> flutter_intelligence_block(const std::filesystem::path& project) {
  const auto pubspec = platform::read_utf8_file(project / "pubspec.yaml");
  // No section when pubspec.yaml cannot be read or contains no case-sensitive "flutter" substring
  // anywhere.
  if (!pubspec || !contains(*pubspec, "flutter")) return std::nullopt;
  const auto facts = read_pubspec_facts(*pubspec);

  std::vector<std::string> labels;
  for (const auto& row : kStateManagementPackages) {
    bool used = false;
    for (const auto& dep : facts.dependencies) used = used || dep == row.package;
    if (!used) continue;
    bool listed = false;
    for (const auto& l : labels) listed = listed || l == row.label;
    if (!listed) labels.emplace_back(row.label);
  }

  std::string out(kSectionSeparator);
  out += "FLUTTER PROJECT INTELLIGENCE (match these conventions exactly)\n\n";
  if (!facts.package_name.empty()) out += "- Package: " + facts.package_name + "\n";
  if (!facts.dart_sdk.empty()) out += "- Dart SDK constraint: " + facts.dart_sdk + "\n";
  if (!facts.flutter_sdk.empty()) out += "- Flutter constraint: " + facts.flutter_sdk + "\n";
  if (labels.empty()) {
    out += "- State management: none detected — match existing patterns; do NOT introduce a new state library without asking.\n";
  } else {
    out += "- State management: " + join(labels, " + ") + " — use THIS, do not mix in another.\n";
  }
  out += "- Architecture: ";
  out += architecture_of(project);
  out += "\n- Lint ruleset: ";
  out += lint_ruleset_of(project);
  out += " — write code that passes it.\n";
  if (!facts.dependencies.empty()) {
    // With 30 dependencies only the first 24 are joined; the advice line follows whenever there is
    // at least one.
    const auto n = std::min(facts.dependencies.size(), kMaxListedDependencies);
    out += "- Key dependencies: " + join(std::span(facts.dependencies).first(n), ", ") + "\n";
    out += "  Use ONLY packages already in pubspec.yaml unless the task requires a new one (then add it via pubspec + flutter_pub_get).\n";
  }
  return out;
}

}  // namespace zorv::worker
