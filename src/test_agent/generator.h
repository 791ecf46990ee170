#pragma once
// The third stage of a run: one Dart test file per planned case, made in memory from three fixed
// templates. The files are skeletons (a TODO with the scenario and the risk, no assertions); the
// execution puts them on disk only for the length of one `flutter test`.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_agent/strategy.h"

namespace zorv::test_agent {

struct GeneratedTest {
  std::string id;         // the case's id
  std::string name;       // sanitize_test_name(scenario), between the quotes of test(…)
  std::string file_path;  // "test/{stem}_test.dart" or "integration_test/{stem}_test.dart"
  std::string content;    // lines joined by LF, no LF after the last
  std::string target;
  TestCategory category = TestCategory::BusinessLogic;
};

// The package name of a pubspec.yaml text: its top-level `name:` when that is a valid Dart package
// name (lower-case letters, digits and "_", not starting with a digit, not a reserved word).
std::optional<std::string> dart_package_name(std::string_view pubspec);

// The import of a target inside the package, "package:{name}/X.dart" for "lib/X.dart"; nothing for
// any other target or when a character could break out of the Dart string (a quote, a backslash,
// "$", a control character or a line separator).
std::optional<std::string> package_import(std::string_view package, std::string_view target);

// Unit cases, then widget cases, then integration cases, each in plan order. Without a package name
// the tests import nothing of the app.
std::vector<GeneratedTest> generate_tests(const TestStrategy& strategy, const std::optional<std::string>& package);

// Letters, digits, white space and "_" of the first 80 such characters, trimmed; spaces and line
// breaks become "_"; lower-cased.
std::string sanitize_test_name(std::string_view text);

// The last component ("/" or "\" separate) without its last extension; "unknown" when there is none.
std::string file_stem_or_unknown(std::string_view path);

}  // namespace zorv::test_agent
