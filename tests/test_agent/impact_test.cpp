// Impact analysis and strategy: roles, risk and recommendations from paths, line counts read safely,
// real git in temp repositories, and the plan's ids and JSON.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/temp_dir.h"
#include "test_agent/impact.h"
#include "test_agent/strategy.h"
#include "platform/process.h"

namespace zorv::test_agent {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Matching is on substrings, checked in the order widget, provider, service, route, model, config.
// The ".yml" extension alone does not make a config ("analysis_options.yml" is "other"), but
// "config" in the name does.
TEST(FileRole, FirstMatchingRuleOfTheLowerCasedPathWins) {
  const struct {
    std::string_view path, role;
  } cases[] = {
      {"lib/api/homepage_service.dart", "widget"},  // "page" in "homepage" comes first
      {"lib/screens/Home_Screen.dart", "widget"},
      {"lib/state/cart_cubit.dart", "provider"},
      {"lib/state/cart_notifier.dart", "provider"},
      {"lib/data/user_repository.dart", "service"},
      {"lib/net/rapid.dart", "service"},  // "api" anywhere
      {"lib/router/go_router.dart", "route"},
      {"lib/nav/navigation.dart", "route"},
      {"lib/models/user.dart", "model"},
      {"lib/domain/order_entity.dart", "model"},
      {"pubspec.yaml", "config"},
      {"ASSETS/DATA.JSON", "config"},
      {"analysis_options.yml", "other"},
      {"lib/app_config.yml", "config"},
      {"lib/ÜBERSICHT_SCREEN.dart", "widget"},  // Unicode lower-casing
      {"README.md", "other"},
      {"", "other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(classify_file_role(c.path), c.role);
  }
}

// These words are separate from the role rules: cubit and api files, which are provider and
// service by role, still rate Low here, while service, repository and bloc rate High, and page and
// route Medium.
TEST(FileRole, CoverageRiskLooksAtItsOwnWords) {
  const struct {
    std::string_view path;
    RiskLevel risk;
  } cases[] = {
      {"lib/services/auth_service.dart", RiskLevel::High}, {"lib/data/Repository.dart", RiskLevel::High},
      {"lib/bloc/cart_bloc.dart", RiskLevel::High},        {"lib/home_page.dart", RiskLevel::Medium},
      {"lib/routes.dart", RiskLevel::Medium},              {"lib/state/cart_cubit.dart", RiskLevel::Low},
      {"lib/net/api.dart", RiskLevel::Low},                {"lib/widgets/button_widget.dart", RiskLevel::Low},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(coverage_gap_risk(c.path), c.risk);
  }
}

// Unlike file_stem_or_unknown, there is no "unknown" fallback, and a backslash is an ordinary
// character. A name that starts with a dot and has no other dot keeps its dot.
TEST(FileRole, StemIsTheNameWithoutItsLastExtension) {
  const struct {
    std::string_view path, stem;
  } cases[] = {
      {"lib/services/auth_service.dart", "auth_service"}, {"Makefile", "Makefile"}, {"README.md", "README"},
      {"lib/a.g.dart", "a.g"}, {".env", ".env"}, {"lib/x/.", "x"}, {"lib/..", "lib/.."}, {"", ""},
      {"dir\\name.dart", "dir\\name"},  // only "/" separates here
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_stem_str(c.path), c.stem);
  }
}

TEST(ImpactReport, GivenFilesAreClassifiedRatedAndCounted) {
  TempDir project;
  // The final line counts even without a newline, so this file has 3 lines.
  write_file(project / "lib/services/auth_service.dart", "a\nb\nc");  // last line without a break
  write_file(project / "lib/screens/home_screen.dart", "x\n");
  write_file(project / "lib/router/app_router.dart", "");
  const struct {
    std::vector<std::string> files;
    RiskLevel risk;
    std::vector<std::string> recommended;
  } cases[] = {
      {{"lib/services/auth_service.dart"}, RiskLevel::High, {"unit", "integration"}},
      {{"lib/screens/home_screen.dart", "lib/router/app_router.dart"}, RiskLevel::Medium, {"unit", "widget", "integration"}},
      {{"lib/screens/home_screen.dart"}, RiskLevel::Low, {"unit", "widget"}},
      {{"lib/router/app_router.dart"}, RiskLevel::Low, {"unit", "integration"}},
      {{"lib/state/cart_provider.dart"}, RiskLevel::High, {"unit"}},  // providers add no integration
      {{"lib/models/user.dart"}, RiskLevel::Low, {"unit"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files.front());
    const auto r = analyze_impact(project.path(), c.files);
    EXPECT_EQ(r.risk_level, c.risk);
    EXPECT_EQ(Json(r)["recommended_test_types"], Json(c.recommended));
  }
  // The " " entry is kept in input order, classified "other", and counts 0 lines because no such
  // file exists. Only the service is listed under business logic.
  const Json j = analyze_impact(project.path(), std::vector<std::string>{"lib/services/auth_service.dart", " "});
  EXPECT_EQ(j.dump(),
            R"({"changed_files":[{"path":"lib/services/auth_service.dart","kind":"service","lines_added":3,"lines_removed":0},)"
            R"({"path":" ","kind":"other","lines_added":0,"lines_removed":0}],"risk_level":"High","affected_widgets":[],)"
            R"("affected_providers":[],"affected_business_logic":["lib/services/auth_service.dart"],"affected_routes":[],)"
            R"("recommended_test_types":["unit","integration"]})");
}

TEST(ImpactReport, OnlyFilesInsideTheProjectAreRead) {
  TempDir outer;
  const fs::path project = outer / "app";
  write_file(project / "lib/in.dart", "1\n2\n");
  write_file(outer / "secret.txt", "1\n2\n3\n");
  fs::create_symlink(outer / "secret.txt", project / "lib/link.dart");
  // Every entry stays in the report, but only lib/in.dart is read. A parent escape, an absolute
  // path outside the project, a symlink pointing outside, a missing file and a name with an
  // embedded NUL all count 0 lines.
  const auto r = analyze_impact(
      project, std::vector<std::string>{"lib/in.dart", "../secret.txt", (outer / "secret.txt").string(),
                                        "lib/link.dart", "lib/missing.dart", std::string("lib/in.dart\0.x", 14)});
  ASSERT_EQ(r.changed_files.size(), 6u);
  const std::uint64_t lines[] = {2, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(r.changed_files[i].path);
    EXPECT_EQ(r.changed_files[i].lines_added, lines[i]);
  }
}

TEST(LineCount, BlocksSplitCharactersAndOnlyTextCounts) {
  TempDir dir;
  // 65536 bytes.
  constexpr std::size_t kBlock = 64 << 10;
  // "é" (2 bytes) straddling the first block boundary; "€" (3 bytes) the second.
  std::string straddle(kBlock - 1, 'a');
  // The "é" bytes sit at kBlock-1 and kBlock, and its newline at kBlock+1. After the b's, "€"
  // starts at 2*kBlock-1, so it crosses the second boundary. Both characters must be joined across
  // blocks for the file to count as text, giving 2 lines: one line with a break and one without.
  straddle += "\xC3\xA9\n";
  straddle += std::string(kBlock - 3, 'b');
  straddle += "\xE2\x82\xAC";
  std::string broken = straddle;
  // Index kBlock is the continuation byte 0xA9, so the lead byte 0xC3 is now followed by 'x', and
  // the whole file counts 0 lines.
  broken[kBlock] = 'x';  // the second byte of "é" replaced: invalid
  const struct {
    std::string name, content;
    std::uint64_t lines;
  } cases[] = {
      {"empty", "", 0},           {"one", "a", 1},          {"crlf", "a\r\nb\r\n", 2},
      {"blank lines", "\n\n", 2}, {"straddle", straddle, 2}, {"broken", broken, 0},
      {"cut at the end", "ok\n\xE2\x82", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / c.name, c.content);
    EXPECT_EQ(count_text_lines(dir / c.name), c.lines);
  }
  // A missing path and a directory both count 0 lines instead of failing.
  EXPECT_EQ(count_text_lines(dir / "missing"), 0u);
  EXPECT_EQ(count_text_lines(dir.path()), 0u);
}

TEST(LineCount, ANamedPipeIsNotOpened) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.dart").c_str(), 0600), 0);
  // Opening it for reading would wait for a writer forever.
  EXPECT_EQ(count_text_lines(dir / "pipe.dart"), 0u);
  // The same holds when the pipe is reached through analyze_impact: it stays listed with 0 lines.
  const auto r = analyze_impact(dir.path(), std::vector<std::string>{"pipe.dart"});
  EXPECT_EQ(r.changed_files.at(0).lines_added, 0u);
}

// ---- git ---------------------------------------------------------------------------------------

void git(const fs::path& repo, std::vector<std::string> args) {
  platform::ProcessSpec spec;
  // Identity and signing are passed with "-c" so that commits succeed without any global git
  // configuration.
  spec.argv = {"git", "-c", "user.name=T", "-c", "user.email=t@example.com", "-c", "commit.gpgsign=false"};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.cwd = repo;
  auto out = platform::run_process(spec);
  // ASSERT in a void helper returns only from the helper, so the test keeps going. The message
  // shows git's stderr, or the launch error if git could not be run.
  ASSERT_TRUE(out && out->success()) << args.front() << ": " << (out ? out->stderr_text : out.error().text);
}

TEST(ChangedFilesFromGit, ListsWhatChangedRelativeToTheProject) {
  TempDir repo;
  git(repo.path(), {"init", "-q"});
  write_file(repo / "app/lib/services/auth_service.dart", "v1\n");
  write_file(repo / "app/lib/caf\xC3\xA9 screen.dart", "v1\n");
  write_file(repo / "app/pubspec.yaml", "name: app\n");
  write_file(repo / "other/lib/other_service.dart", "v1\n");
  git(repo.path(), {"add", "-A"});
  git(repo.path(), {"commit", "-q", "-m", "one"});
  write_file(repo / "app/lib/services/auth_service.dart", "v2\nmore\n");
  write_file(repo / "app/lib/caf\xC3\xA9 screen.dart", "v2\n");
  write_file(repo / "other/lib/other_service.dart", "v2\n");

  // The whole repository: names unquoted, relative to its root.
  EXPECT_EQ(changed_files_from_git(repo.path()),
            (std::vector<std::string>{"app/lib/caf\xC3\xA9 screen.dart", "app/lib/services/auth_service.dart",
                                      "other/lib/other_service.dart"}));
  // A project in a subfolder: only its own files, relative to it, and they are read.
  EXPECT_EQ(changed_files_from_git(repo / "app"),
            (std::vector<std::string>{"lib/caf\xC3\xA9 screen.dart", "lib/services/auth_service.dart"}));
  // With no list given, the files come from git. changed_files[1] is auth_service, whose new
  // content "v2\nmore\n" has 2 lines, and the service makes the risk High.
  const auto r = analyze_impact(repo / "app", std::nullopt);
  ASSERT_EQ(r.changed_files.size(), 2u);
  EXPECT_EQ(r.changed_files[1].lines_added, 2u);
  EXPECT_EQ(r.risk_level, RiskLevel::High);
}

// The file is only staged, never committed, and then edited again. The listing must still show it,
// so it cannot rely on a HEAD commit existing.
TEST(ChangedFilesFromGit, WithoutACommitTheUnstagedChangesCount) {
  TempDir repo;
  git(repo.path(), {"init", "-q"});
  write_file(repo / "lib/a.dart", "v1\n");
  git(repo.path(), {"add", "lib/a.dart"});
  write_file(repo / "lib/a.dart", "v2\n");
  EXPECT_EQ(changed_files_from_git(repo.path()), std::vector<std::string>{"lib/a.dart"});
  // An empty list given by the UI means the same as none.
  EXPECT_EQ(analyze_impact(repo.path(), std::vector<std::string>{}).changed_files.size(), 1u);
}

TEST(ChangedFilesFromGit, NoRepositoryGivesAnEmptyReport) {
  TempDir dir;
  write_file(dir / "lib/a.dart", "v1\n");
  // Outside a repository the list is empty instead of an error.
  EXPECT_TRUE(changed_files_from_git(dir.path()).empty());
  const Json j = analyze_impact(dir.path(), std::nullopt);
  EXPECT_EQ(j["risk_level"], "Low");
  EXPECT_EQ(j["recommended_test_types"], Json::array({"unit"}));
  const Json s = build_test_strategy(analyze_impact(dir.path(), std::nullopt));
  // With no files there are no cases. The gain prints as 0.15000000596046448, which is what a
  // float holding 0.15 shows when widened to double.
  EXPECT_EQ(s.dump(),
            R"({"unit_tests":[],"widget_tests":[],"integration_tests":[],"estimated_coverage_gain":0.15000000596046448,"priority_order":[]})");
}

// ---- strategy --------------------------------------------------------------------------------------

TEST(TestStrategy, IdsFollowTheChangedFilesAcrossTheLists) {
  TempDir project;
  const auto report = analyze_impact(
      project.path(), std::vector<std::string>{"lib/services/auth_service.dart", "lib/screens/home_screen.dart",
                                               "lib/router/app_router.dart", "lib/models/user.dart"});
  // Ids are handed out in changed-file order: service tc_001 to tc_003, screen tc_004 to tc_005,
  // router tc_006, model tc_007. The cases are then grouped by kind, so the unit list jumps from
  // tc_003 to tc_007.
  const Json s = build_test_strategy(report);
  EXPECT_EQ(s["unit_tests"].dump(),
            R"([{"id":"tc_001","target":"lib/services/auth_service.dart","scenario":"Verify business logic in auth_service","risk":"High","category":"business_logic"},)"
            R"({"id":"tc_002","target":"lib/services/auth_service.dart","scenario":"Test edge cases in auth_service","risk":"High","category":"edge_case"},)"
            R"({"id":"tc_003","target":"lib/services/auth_service.dart","scenario":"Test failure states in auth_service","risk":"High","category":"failure_state"},)"
            R"({"id":"tc_007","target":"lib/models/user.dart","scenario":"Validate user","risk":"Low","category":"validation_rule"}])");
  // Widget cases carry the report's risk (High here, because of the service).
  EXPECT_EQ(s["widget_tests"].dump(),
            R"([{"id":"tc_004","target":"lib/screens/home_screen.dart","scenario":"Render home_screen correctly with default state","risk":"High","category":"ui_state"},)"
            R"({"id":"tc_005","target":"lib/screens/home_screen.dart","scenario":"Handle user interaction in home_screen","risk":"High","category":"business_logic"}])");
  // The integration case is Medium even though the report is High.
  EXPECT_EQ(s["integration_tests"].dump(),
            R"([{"id":"tc_006","target":"lib/router/app_router.dart","scenario":"Verify navigation flow through app_router","risk":"Medium","category":"navigation_flow"}])");
  // The priority order joins the unit, widget and integration lists in turn, not the ids in sorted
  // order.
  EXPECT_EQ(s["priority_order"], Json::array({"tc_001", "tc_002", "tc_003", "tc_007", "tc_004", "tc_005", "tc_006"}));
}

TEST(TestStrategy, IdsGrowPastThreeDigits) {
  ImpactReport report;
  // Each "other" file yields exactly one unit case, so 1000 files give 1000 ids.
  for (int i = 0; i < 1000; ++i) report.changed_files.push_back({"f" + std::to_string(i) + ".txt", "other", 0, 0});
  const auto s = build_test_strategy(report);
  EXPECT_EQ(s.unit_tests[8].id, "tc_009");
  EXPECT_EQ(s.unit_tests[998].id, "tc_999");
  // Ids are zero-padded to three digits and simply grow wider past 999, so their text no longer
  // sorts in number order.
  EXPECT_EQ(s.unit_tests[999].id, "tc_1000");
}

}  // namespace
}  // namespace zorv::test_agent
