/*
 * Finds where a Flutter project lacks test coverage. lcov_gaps walks the lcov text line by line,
 * keeping the current SF file and its LF count, and turns each LH record below kCoverageThreshold
 * into a gap. analyze_coverage starts from those gaps, adds one for each Dart file in lib that has
 * no matching test file, then stable-sorts all of them by risk. to_json writes a gap with
 * snake_case keys.
 */
#include "test_agent/coverage.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "base/text.h"
#include "base/template.h"
#include "base/utf8.h"
#include "platform/fs.h"
#include "test_agent/project_files.h"

namespace zorv::test_agent {

namespace fs = std::filesystem;

void to_json(Json& j, const CoverageGap& g) {
  j = Json::object();
  j["file_path"] = g.file_path;
  j["symbol"] = g.symbol;
  j["line_start"] = g.line_start;
  j["line_end"] = g.line_end;
  j["coverage_pct"] = static_cast<double>(g.coverage_pct);
  j["risk"] = g.risk;
  j["suggested_test"] = g.suggested_test;
}

namespace {

// An unsigned decimal with an optional leading "+"; anything else, or a value too large, is 0.
std::uint64_t lcov_count(std::string_view s) {
  // "+12" gives 12, while "1x", "-3" and "" give 0. The check before the multiply returns 0 where
  // v * 10 + d would pass the 64-bit maximum, so a count never wraps.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return 0;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return 0;
    v = v * 10 + d;
  }
  return v;
}

// The percentage as a whole number, exact halves to the even neighbour.
std::string whole_percent(float pct) {
  char buf[64];
  // Example: 62.5 prints "62" and 63.5 prints "64".
  std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(pct));
  return buf;
}

}  // namespace

std::vector<CoverageGap> lcov_gaps(std::string_view lcov) {
  std::vector<CoverageGap> gaps;
  std::string_view file;
  std::uint64_t found = 0;
  for (std::string_view line : split_lines(lcov)) {
    // A line shorter than three characters cannot hold a tag such as "SF:", so it is skipped.
    if (line.size() < 3) continue;
    const std::string_view tag = line.substr(0, 3);
    const std::string_view rest = line.substr(3);
    if (tag == "SF:") {
      file = rest;
      // found is reset here, so an LH record with no LF since its SF record gets pct 0 and always
      // becomes a gap.
      found = 0;
    } else if (tag == "LF:") {
      found = lcov_count(rest);
    } else if (tag == "LH:") {
      const std::uint64_t hit = lcov_count(rest);
      // Example: LF:40 and LH:30 give 75.0, which is below 80, so the gap reads "Increase coverage
      // for lib/a.dart (currently 75%)" with line_end 40. With found 0 the percentage is 0.
      const float pct = found > 0 ? static_cast<float>(hit) / static_cast<float>(found) * 100.0f : 0.0f;
      if (pct < kCoverageThreshold) {
        gaps.push_back({std::string(file), "", 0, found, pct, coverage_gap_risk(file),
                        fill_template("Increase coverage for {} (currently {}%)", {file, whole_percent(pct)})});
      }
    }
  }
  return gaps;
}

std::vector<CoverageGap> analyze_coverage(const fs::path& project) {
  std::vector<CoverageGap> gaps;
  // An lcov file that is missing or unreadable leaves only the gaps from lib.
  if (auto lcov = platform::read_utf8_file(project / "coverage" / "lcov.info")) gaps = lcov_gaps(*lcov);
  for (const std::string& name : list_folder_names(project / "lib")) {
    const auto dot = name.rfind('.');
    // This skips names with no dot, names that start with their only dot such as ".dart", and any
    // extension other than exactly "dart", compared case-sensitively.
    if (dot == std::string::npos || dot == 0 || name.compare(dot + 1, std::string::npos, "dart") != 0) continue;
    const std::string stem = name.substr(0, dot);
    if (entry_exists(project / "test" / (stem + "_test.dart"))) continue;
    // The stem is used as is for the test lookup, but the reported path is decoded lossily to
    // UTF-8.
    const std::string rel = "lib/" + decode_utf8_lossy(name);
    gaps.push_back({rel, "", 0, 0, 0.0f, coverage_gap_risk(rel), "Add unit test for " + rel});
  }
  // Orders by the enum's underlying value, larger first. The sort is stable, so among equal risks
  // lcov gaps stay ahead of lib gaps, each in found order.
  std::stable_sort(gaps.begin(), gaps.end(), [](const CoverageGap& a, const CoverageGap& b) {
    return static_cast<int>(a.risk) > static_cast<int>(b.risk);
  });
  return gaps;
}

}  // namespace zorv::test_agent
