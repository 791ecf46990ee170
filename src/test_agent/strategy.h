#pragma once
// The second stage of a run: a plan of test cases from the impact report, one to three per changed
// file by its role. Never fails.
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "test_agent/impact.h"

namespace zorv::test_agent {

enum class TestCategory { BusinessLogic, EdgeCase, FailureState, ValidationRule, NavigationFlow, UiState };
std::string_view test_category_name(TestCategory c);  // "business_logic", …

struct TestCase {
  std::string id;        // "tc_001", … "tc_999", "tc_1000"
  std::string target;    // the changed file's path
  std::string scenario;  // one line naming the file's stem
  RiskLevel risk = RiskLevel::Low;
  TestCategory category = TestCategory::BusinessLogic;
};

inline constexpr float kEstimatedCoverageGain = 0.15f;

struct TestStrategy {
  std::vector<TestCase> unit_tests;
  std::vector<TestCase> widget_tests;
  std::vector<TestCase> integration_tests;
  float estimated_coverage_gain = kEstimatedCoverageGain;
  std::vector<std::string> priority_order;  // unit ids, then widget ids, then integration ids
};

void to_json(Json& j, TestCategory c);
void to_json(Json& j, const TestCase& c);
// The gain is written as the float widened to a double (0.15000000596046448).
void to_json(Json& j, const TestStrategy& s);

// Cases are numbered in the order of the changed files, across the three lists.
TestStrategy build_test_strategy(const ImpactReport& report);

}  // namespace zorv::test_agent
