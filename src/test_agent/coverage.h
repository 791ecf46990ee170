#pragma once
// The coverage stage (mode "full"): files whose line coverage in the project's lcov file is below
// 80 percent, and Dart files directly in lib without a unit test, sorted by risk. Never fails.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "test_agent/impact.h"

namespace zorv::test_agent {

inline constexpr float kCoverageThreshold = 80.0f;

struct CoverageGap {
  std::string file_path;  // as the lcov file names it, or "lib/NAME.dart"
  std::string symbol;     // always empty
  std::uint64_t line_start = 0;
  std::uint64_t line_end = 0;  // the lines found; 0 for a file without a test
  float coverage_pct = 0.0f;
  RiskLevel risk = RiskLevel::Low;
  std::string suggested_test;
};

void to_json(Json& j, const CoverageGap& g);

// The gaps of an lcov text, in file order: each LH record compares the block's lines hit with the
// lines found since its SF record.
std::vector<CoverageGap> lcov_gaps(std::string_view lcov);

// "coverage/lcov.info" when it is a readable UTF-8 file, then the Dart files directly in "lib" (by
// name) that have no "test/{stem}_test.dart"; highest risk first, found order kept among equals.
std::vector<CoverageGap> analyze_coverage(const std::filesystem::path& project);

}  // namespace zorv::test_agent
