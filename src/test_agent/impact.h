#pragma once
// The first stage of a run: which files changed, the role of each from its path, their line counts,
// the overall risk and the kinds of tests worth writing. Works from paths and line counts only and
// never fails: a problem gives a shorter or emptier report.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace zorv::test_agent {

enum class RiskLevel { Low, Medium, High, Critical };
// "Low", "Medium", "High", "Critical": the name in JSON, messages and generated files alike.
std::string_view risk_level_name(RiskLevel r);

struct ChangedFile {
  std::string path;  // as listed: relative to the project (git) or as the UI sent it
  std::string kind;  // classify_file_role
  std::uint64_t lines_added = 0;  // lines of the current content; 0 when unreadable
  std::uint64_t lines_removed = 0;
};

enum class RecommendedTestType { Unit, Widget, Integration, Golden, Performance };
std::string_view recommended_test_type_name(RecommendedTestType t);

struct ImpactReport {
  std::vector<ChangedFile> changed_files;
  RiskLevel risk_level = RiskLevel::Low;
  std::vector<std::string> affected_widgets;
  std::vector<std::string> affected_providers;
  std::vector<std::string> affected_business_logic;
  std::vector<std::string> affected_routes;
  std::vector<RecommendedTestType> recommended_test_types;
};

void to_json(Json& j, RiskLevel r);
void to_json(Json& j, const ChangedFile& f);
void to_json(Json& j, RecommendedTestType t);
void to_json(Json& j, const ImpactReport& r);

// "widget", "provider", "service", "route", "model", "config" or "other", from substrings of the
// lower-cased path (folders included), first rule first.
std::string_view classify_file_role(std::string_view path);
// High for service, repository, provider or bloc paths; Medium for screen, page or route; else Low.
RiskLevel coverage_gap_risk(std::string_view path);
// The file name without its last extension; the whole path when there is no file name.
std::string file_stem_str(std::string_view path);

// The changed files git reports for the project folder, relative to it: against HEAD, else (no
// commit yet) the unstaged ones; empty when git fails both times. Names come NUL-separated, so
// unusual names arrive unquoted and whole.
std::vector<std::string> changed_files_from_git(const std::filesystem::path& project);

// The number of lines of a regular file's text, a last line without a break included; 0 for an
// empty file, one that cannot be read, one that is not a regular file or not valid UTF-8.
std::uint64_t count_text_lines(const std::filesystem::path& file);

// The report for the given files (used as given, in order, when the list is not empty) or else for
// git's. Each file is read only when it lies inside the project; one outside counts 0 lines.
ImpactReport analyze_impact(const std::filesystem::path& project,
                            const std::optional<std::vector<std::string>>& changed_files);

}  // namespace zorv::test_agent
