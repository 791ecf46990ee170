/*
 * Turns an impact report into a test plan: build_test_strategy walks the changed files in order
 * and puts each into one of three lists, with one to three cases depending on its kind. One shared
 * counter numbers every case. The to_json overloads serialize the plan, writing each category by
 * its snake_case name and a non-finite coverage gain as null.
 */
#include "test_agent/strategy.h"

#include <cmath>
#include <cstdio>

#include "base/template.h"

namespace zorv::test_agent {

std::string_view test_category_name(TestCategory c) {
  switch (c) {
    case TestCategory::BusinessLogic: return "business_logic";
    case TestCategory::EdgeCase: return "edge_case";
    case TestCategory::FailureState: return "failure_state";
    case TestCategory::ValidationRule: return "validation_rule";
    case TestCategory::NavigationFlow: return "navigation_flow";
    case TestCategory::UiState: return "ui_state";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer; it falls
  // back to the first category's name.
  return "business_logic";
}

void to_json(Json& j, TestCategory c) { j = test_category_name(c); }

void to_json(Json& j, const TestCase& c) {
  j = Json::object();
  j["id"] = c.id;
  j["target"] = c.target;
  j["scenario"] = c.scenario;
  j["risk"] = c.risk;
  j["category"] = c.category;
}

void to_json(Json& j, const TestStrategy& s) {
  j = Json::object();
  j["unit_tests"] = s.unit_tests;
  j["widget_tests"] = s.widget_tests;
  j["integration_tests"] = s.integration_tests;
  const double gain = s.estimated_coverage_gain;
  // JSON has no NaN or infinity, so such a gain is written as null.
  j["estimated_coverage_gain"] = std::isfinite(gain) ? Json(gain) : Json(nullptr);
  j["priority_order"] = s.priority_order;
}

TestStrategy build_test_strategy(const ImpactReport& report) {
  TestStrategy s;
  unsigned number = 0;
  auto make = [&](const ChangedFile& f, std::string_view scenario, RiskLevel risk, TestCategory category) {
    char id[32];
    // The counter runs across all lists, so ids follow file order: a widget file then a service
    // file gives tc_001 and tc_002 for the widget and tc_003 to tc_005 for the service. %03u only
    // pads to three digits, so the thousandth case is tc_1000.
    std::snprintf(id, sizeof id, "tc_%03u", ++number);
    return TestCase{id, f.path, fill_template(scenario, {file_stem_str(f.path)}), risk, category};
  };
  for (const auto& f : report.changed_files) {
    if (f.kind == "route") {
      s.integration_tests.push_back(make(f, "Verify navigation flow through {}", RiskLevel::Medium,
                                         TestCategory::NavigationFlow));
    } else if (f.kind == "widget") {
      s.widget_tests.push_back(
          make(f, "Render {} correctly with default state", report.risk_level, TestCategory::UiState));
      s.widget_tests.push_back(
          make(f, "Handle user interaction in {}", report.risk_level, TestCategory::BusinessLogic));
    } else if (f.kind == "service" || f.kind == "provider") {
      s.unit_tests.push_back(make(f, "Verify business logic in {}", RiskLevel::High, TestCategory::BusinessLogic));
      s.unit_tests.push_back(make(f, "Test edge cases in {}", RiskLevel::High, TestCategory::EdgeCase));
      s.unit_tests.push_back(make(f, "Test failure states in {}", RiskLevel::High, TestCategory::FailureState));
    } else {
      s.unit_tests.push_back(make(f, "Validate {}", RiskLevel::Low, TestCategory::ValidationRule));
    }
  }
  // Because this order is by list, it differs from the numbering order whenever kinds are mixed.
  for (const auto* list : {&s.unit_tests, &s.widget_tests, &s.integration_tests})
    for (const auto& c : *list) s.priority_order.push_back(c.id);
  return s;
}

}  // namespace zorv::test_agent
