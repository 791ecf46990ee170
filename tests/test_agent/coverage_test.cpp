// The coverage stage: lcov records as `flutter test --coverage` writes them, Dart files of lib
// without a unit test, and the order by risk.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "test_agent/coverage.h"
#include "test_paths.h"

namespace zorv::test_agent {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// As `flutter test --coverage` writes coverage/lcov.info.
std::string lcov_fixture() {
  // The fixture is read from the source tree at run time, so editing it changes what both the
  // LcovGaps and CoverageGaps suites expect.
  return testing::read_file(fs::path(ZORV_SOURCE_DIR) / "tests/support/fixtures/flutter/coverage/lcov.info");
}

TEST(LcovGaps, FilesBelowEightyPercentWithTheirLinesFound) {
  // The fixture yields two gaps: one file at 75% with 200 lines found, and one at 0% with 7. The
  // dump pins the field order and the risk each gap gets.
  EXPECT_EQ(Json(lcov_gaps(lcov_fixture())).dump(),
            R"j([{"file_path":"lib/services/auth_service.dart","symbol":"","line_start":0,"line_end":200,"coverage_pct":75.0,"risk":"High","suggested_test":"Increase coverage for lib/services/auth_service.dart (currently 75%)"},)j"
            R"j({"file_path":"lib/screens/home_page.dart","symbol":"","line_start":0,"line_end":7,"coverage_pct":0.0,"risk":"Medium","suggested_test":"Increase coverage for lib/screens/home_page.dart (currently 0%)"}])j");
}

TEST(LcovGaps, CountsAndRounding) {
  const struct {
    std::string name, lcov, suggested;
    std::uint64_t line_end;
  } cases[] = {
      {"no lines found", "SF:a.dart\nLF:0\nLH:0\n", "Increase coverage for a.dart (currently 0%)", 0},
      {"CRLF lines", "SF:a.dart\r\nLF:10\r\nLH:5\r\n", "Increase coverage for a.dart (currently 50%)", 10},
      {"leading plus", "SF:a.dart\nLF:+7\nLH:+0\n", "Increase coverage for a.dart (currently 0%)", 7},
      {"half to even down", "SF:a.dart\nLF:200\nLH:157\n", "Increase coverage for a.dart (currently 78%)", 200},
      {"half to even up", "SF:a.dart\nLF:200\nLH:159\n", "Increase coverage for a.dart (currently 80%)", 200},
      {"signed count is zero", "SF:a.dart\nLF:-10\nLH:5\n", "Increase coverage for a.dart (currently 0%)", 0},
      {"spaces make zero", "SF:a.dart\nLF: 10\nLH:5\n", "Increase coverage for a.dart (currently 0%)", 0},
      {"too large is zero", "SF:a.dart\nLF:99999999999999999999\nLH:5\n", "Increase coverage for a.dart (currently 0%)", 0},
      {"found resets at each file", "SF:a.dart\nLF:10\nLH:10\nSF:b.dart\nLH:3\n", "Increase coverage for b.dart (currently 0%)", 0},
      {"before any file", "LF:10\nLH:1\n", "Increase coverage for  (currently 10%)", 10},
      {"prefix must start the line", " SF:x\nSF:c.dart\nLF:10\nLH:2\nsf:y\n", "Increase coverage for c.dart (currently 20%)", 10},
  };
  // Each case must give exactly one gap. Rounding is half to even: 157/200 is 78.5, shown as 78,
  // and 159/200 is 79.5, shown as 80. A signed, space-padded or oversized LF reads as 0. A file
  // with no LF line gets 0, not the previous file's 10.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto gaps = lcov_gaps(c.lcov);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].suggested_test, c.suggested);
    EXPECT_EQ(gaps[0].line_end, c.line_end);
  }
  // 160/200 is exactly 80% and 3/3 is 100%, so neither file is a gap: only files below 80% are
  // reported.
  EXPECT_TRUE(lcov_gaps("SF:a.dart\nLF:200\nLH:160\nSF:b.dart\nLF:3\nLH:3\n").empty());
}

TEST(CoverageGaps, LcovGapsThenUntestedLibFilesSortedByRisk) {
  TempDir project;
  write_file(project / "coverage/lcov.info", lcov_fixture());
  write_file(project / "lib/main.dart", "");
  write_file(project / "lib/zeta_service.dart", "");
  write_file(project / "lib/auth_service.dart", "");  // its test lies deeper: still untested
  write_file(project / "test/services/auth_service_test.dart", "");
  write_file(project / "lib/cart_repository.dart", "");
  write_file(project / "test/cart_repository_test.dart", "");  // tested
  write_file(project / "lib/home_page.dart", "");
  write_file(project / "lib/notes.txt", "");
  write_file(project / "lib/.dart", "");
  write_file(project / "lib/screens/login_screen.dart", "");  // subfolders are not looked at
  std::vector<std::string> got;
  for (const auto& g : analyze_coverage(project.path())) got.push_back(g.suggested_test);
  // cart_repository is left out because its test sits directly under test/. notes.txt, lib/.dart
  // and the subfolder file are left out too. zeta_service comes ahead of home_page, so risk orders
  // the list before names do, and within a risk the lcov gap comes first.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "Increase coverage for lib/services/auth_service.dart (currently 75%)",
                     "Add unit test for lib/auth_service.dart",
                     "Add unit test for lib/zeta_service.dart",
                     "Increase coverage for lib/screens/home_page.dart (currently 0%)",
                     "Add unit test for lib/home_page.dart",
                     "Add unit test for lib/main.dart",
                 }));
}

TEST(CoverageGaps, UnreadableOrMissingInputsGiveFewerGaps) {
  TempDir project;
  // An empty project gives no gaps.
  EXPECT_TRUE(analyze_coverage(project.path()).empty());
  write_file(project / "coverage/lcov.info", "SF:a.dart\nLF:10\nLH:1\n\xFF\n");  // not UTF-8
  write_file(project / "lib/main.dart", "");
  // The lcov file is dropped whole for its invalid byte, so a.dart's 10% gap is gone and only the
  // untested lib/main.dart is left, at Low risk.
  const auto gaps = analyze_coverage(project.path());
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(Json(gaps[0]).dump(),
            R"({"file_path":"lib/main.dart","symbol":"","line_start":0,"line_end":0,"coverage_pct":0.0,"risk":"Low","suggested_test":"Add unit test for lib/main.dart"})");
}

}  // namespace
}  // namespace zorv::test_agent
