/*
 * Checks the summaries made from captured Flutter tool output. The analyzer's bullet lines are
 * parsed into counted issues and turned into a ranked report with hint lines, while pub get and
 * flutter test output become short verdicts or failure digests. Inputs are either literal texts
 * ending in the runner's "Command exited with code N." line or fixtures that the fake flutter
 * prints through worker::run_shell_command. Several cases make sure a missing or failing tool
 * never yields a ✓.
 */
#include "flutter/summaries.h"

#include <gtest/gtest.h>

#include "flutter/diagnosis.h"
#include "support/fake_tools.h"
#include "support/fakebin.h"
#include "support/temp_dir.h"
#include "worker/command_runner.h"

namespace zorv::flutter {
namespace {

// Seven bullet lines, of which five parse: the "note" severity and the line with only two parts
// are dropped, the Windows path keeps its drive letter, and the line without numbers still counts.
const char* kAnalyzeOutput = R"(Analyzing app...

  error • Undefined name 'foo' • lib/main.dart:12:5 • undefined_identifier
warning • Unused import: 'dart:io' • lib/a.dart:1:8 • unused_import
   info • Use 'const' with the constructor to improve performance • lib/b.dart:3:10 • prefer_const_constructors
   lint • A value of type 'String?' can't be assigned to a non-nullable type • C:\src\app\lib\c.dart:7:2
   info • No location numbers • lib/d.dart
   note • Not a diagnostic • lib/e.dart:1:1 • whatever
  error • Only two parts

5 issues found. (ran in 2.1s)

Command exited with code 1.)";

TEST(FlutterAnalyze, ParsesDiagnosticLines) {
  const auto r = parse_flutter_analyze(kAnalyzeOutput);
  ASSERT_EQ(r.issues.size(), 5u);
  EXPECT_EQ(r.errors, 1u);
  EXPECT_EQ(r.warnings, 1u);
  // The lint line is counted among the infos, making three.
  EXPECT_EQ(r.infos, 3u);
  EXPECT_EQ(r.issues[0].file, "lib/main.dart");
  EXPECT_EQ(r.issues[0].line, 12u);
  EXPECT_EQ(r.issues[0].column, 5u);
  EXPECT_EQ(r.issues[0].code, "undefined_identifier");
  // The drive letter's colon stays in the file name, the trailing :7:2 gives line and column, and
  // with no fourth part the code is empty.
  EXPECT_EQ(r.issues[3].file, "C:\\src\\app\\lib\\c.dart");
  EXPECT_EQ(r.issues[3].line, 7u);
  EXPECT_EQ(r.issues[3].code, "");
  EXPECT_EQ(r.issues[4].file, "lib/d.dart");
  // Without location numbers the line reads as zero.
  EXPECT_EQ(r.issues[4].line, 0u);
}

TEST(FlutterAnalyze, SummaryListsIssuesWithHints) {
  const auto summary = summarize_flutter_analyze(parse_flutter_analyze(kAnalyzeOutput), kAnalyzeOutput);
  // Sections come as errors, then warnings, then lints and info. Each issue prints file:line:col
  // only when it has numbers and shows its code in brackets only when present. A hint line is
  // added where one matches, which for c.dart comes from the message alone because it has no code,
  // and lib/d.dart gets none.
  EXPECT_EQ(summary,
            "flutter analyze: 1 error(s), 1 warning(s), 3 info(s).\n"
            "\nFIX THESE FIRST — the project will not compile/run with errors:\n"
            "  • lib/main.dart:12:5 — Undefined name 'foo' [undefined_identifier]\n"
            "     ↳ fix: That symbol doesn't exist on the type. Check spelling, the correct import, and the package "
            "VERSION — APIs differ across versions (consult the version-pinned docs).\n"
            "\nWarnings:\n"
            "  • lib/a.dart:1:8 — Unused import: 'dart:io' [unused_import]\n"
            "     ↳ fix: Remove the unused import line.\n"
            "\nLints/info (3 total, showing up to 15):\n"
            "  • lib/b.dart:3:10 — Use 'const' with the constructor to improve performance [prefer_const_constructors]\n"
            "     ↳ fix: Add `const` to the constructor/literal.\n"
            "  • C:\\src\\app\\lib\\c.dart:7:2 — A value of type 'String?' can't be assigned to a non-nullable type\n"
            "     ↳ fix: Null-safety mismatch — add a null check, a default, or make the type nullable (`?`).\n"
            "  • lib/d.dart — No location numbers\n"
            "\nResolve ALL errors (and ideally warnings) before finishing. Re-run flutter_analyze to confirm 0 errors.");
}

TEST(FlutterAnalyze, ListsAtMostFortyErrorsAndGuardsFalseSuccess) {
  std::string many;
  // Fifty errors, e0 through e49, each on its own line number.
  for (int i = 0; i < 50; ++i) many += "error • e" + std::to_string(i) + " • lib/x.dart:" + std::to_string(i + 1) + ":1\n";
  const auto summary = summarize_flutter_analyze(parse_flutter_analyze(many), many);
  EXPECT_EQ(summary.rfind("flutter analyze: 50 error(s), 0 warning(s), 0 info(s).\n", 0), 0u);
  // Only forty are listed: e39 is the fortieth and so appears, while e40 does not.
  EXPECT_NE(summary.find("— e39\n"), std::string::npos);
  EXPECT_EQ(summary.find("— e40\n"), std::string::npos);

  // A clean run prints "No issues found!" and exits 0, which gives the one-line ✓.
  const std::string clean = "Analyzing app...\nNo issues found! (ran in 1.0s)\n\nCommand exited with code 0.";
  EXPECT_EQ(summarize_flutter_analyze(parse_flutter_analyze(clean), clean), "flutter analyze: ✓ no issues found.");
  // Zero parsed issues is not enough for a ✓: a tool that is not found (exit 127) and a pubspec
  // error that still exits 0 must both read as a failed run.
  for (std::string broken : {"sh: flutter: not found\n\nCommand exited with code 127.",
                             "Error: No pubspec.yaml file found.\n\nCommand exited with code 0."}) {
    const auto s = summarize_flutter_analyze(parse_flutter_analyze(broken), broken);
    EXPECT_EQ(s.find("✓"), std::string::npos) << s;
    EXPECT_NE(s.find("flutter analyze: ✗ did not succeed (exit code"), std::string::npos) << s;
  }
}

TEST(PubGet, Cases) {
  // Only the lines of the "Because … version solving failed" explanation are kept, each indented;
  // the unrelated line and the exit line are dropped.
  std::string conflict =
      "Resolving dependencies...\n"
      "Because app depends on foo ^2.0.0 which depends on bar ^1.0.0, foo ^2.0.0 requires bar ^1.0.0.\n"
      "  And because app depends on bar ^2.0.0, version solving failed.\n"
      "unrelated line\n\nCommand exited with code 1.";
  EXPECT_EQ(summarize_pub_get(conflict),
            "flutter pub get: ✗ DEPENDENCY CONFLICT (version solving failed).\n"
            "  Because app depends on foo ^2.0.0 which depends on bar ^1.0.0, foo ^2.0.0 requires bar ^1.0.0.\n"
            "  And because app depends on bar ^2.0.0, version solving failed.\n"
            "\nResolve by adjusting version constraints in pubspec.yaml (loosen/align the conflicting bounds), then "
            "re-run flutter_pub_get.");
  // With "Got dependencies!" the verdict is "dependencies resolved", while a bare exit 0 gives
  // only "done".
  EXPECT_EQ(summarize_pub_get("Resolving dependencies...\nGot dependencies!\n\nCommand exited with code 0."),
            "flutter pub get: ✓ dependencies resolved.");
  EXPECT_EQ(summarize_pub_get("Resolving...\n\nCommand exited with code 0."), "flutter pub get: ✓ done.");
  const std::string short_error = "Error: something\n\nCommand exited with code 1.";
  // A short failure that matches no known shape is echoed whole after the header.
  EXPECT_EQ(summarize_pub_get(short_error), "flutter pub get reported a problem:\n" + short_error);

  // The text grows to 4000 bytes: the six bytes of "error\n" followed by 1997 two-byte é
  // characters.
  std::string long_error = "error\n";
  while (long_error.size() < 4000) long_error += "é";
  const auto s = summarize_pub_get(long_error);
  // Long output is cut behind an ellipsis line to about its last 1500 bytes.
  ASSERT_EQ(s.rfind("flutter pub get reported a problem:\n…\n", 0), 0u);
  const auto tail = s.substr(std::string("flutter pub get reported a problem:\n…\n").size());
  // The one byte of slack allows the cut to move forward so that it never splits an é.
  EXPECT_LE(tail.size(), 1500u);
  EXPECT_GE(tail.size(), 1499u);
  EXPECT_EQ(tail.rfind("é", 0), 0u);  // starts on a whole character

  // Exits 127 and 139 both fail, the second despite "Got dependencies!" in its text, and each
  // summary names its exit code.
  for (std::string missing : {"sh: 1: flutter: not found\n\nCommand exited with code 127.",
                              "Got dependencies!\nsegfault\n\nCommand exited with code 139."}) {
    const auto m = summarize_pub_get(missing);
    EXPECT_EQ(m.find("✓"), std::string::npos) << m;
    EXPECT_NE(m.find("exit code "), std::string::npos) << m;
  }
}

TEST(FlutterTest, CountsAndFailures) {
  std::string out = "00:01 +0: loading\n00:02 +5: some test\n";
  // Thirty-five [E] failure lines; the counts come from the last progress line, +12 -1, and the
  // earlier +5 line does not affect them.
  for (int i = 0; i < 35; ++i) out += "00:03 +12 -1: test " + std::to_string(i) + " [E]\n";
  out += "00:04 +12 -1: Some tests failed.\n\nCommand exited with code 1.";
  const auto s = summarize_flutter_test(out);
  EXPECT_EQ(s.rfind("flutter test: 12 passed, 1 FAILED.\n  • 00:03 +12 -1: test 0 [E]\n", 0), 0u) << s;
  // At most twenty failure lines are listed: test 19 is the twentieth, and test 20 is left out.
  EXPECT_NE(s.find("test 19 [E]"), std::string::npos);
  EXPECT_EQ(s.find("test 20 [E]"), std::string::npos);
  EXPECT_TRUE(s.ends_with("\nOpen the failing test(s), read the expectation vs. actual, and fix the code (not the "
                          "test, unless the test is wrong)."));

  EXPECT_EQ(summarize_flutter_test("00:05 +7: All tests passed!\n\nCommand exited with code 0."),
            "flutter test: ✓ all 7 test(s) passed.");
  // Exit 0 with no progress line still passes, with a count of zero.
  EXPECT_EQ(summarize_flutter_test("no progress\n\nCommand exited with code 0."), "flutter test: ✓ all 0 test(s) passed.");
}

// What the tool's expanded reporter prints, replayed by the fake Flutter through the command runner as
// the flutter_test tool runs it: the counts come from the reporter's own counter only.
TEST(FlutterTest, SummarisesTheReportersOwnOutput) {
  testing::TempDir project;
  const std::string command = (testing::fakebin_dir() / "flutter").string() + " test";
  const struct {
    const char* fixture;
    std::string summary_start;
  } cases[] = {
      {"pass", "flutter test: ✓ all 3 test(s) passed."},
      {"negative-name", "flutter test: ✓ all 3 test(s) passed."},  // "returns -1" is a test's name
      {"prints", "flutter test: ✓ all 2 test(s) passed."},         // a test printed "+5 -3"
      {"skipped", "flutter test: ✓ all 2 test(s) passed."},
      {"fail", "flutter test: 0 passed, 1 FAILED.\n  • 00:01 +0 -1: test_failure_states_in_auth_service [E]\n"},
      {"setup-all-throws", "flutter test: 0 passed, 1 FAILED.\n  • 00:01 +0 -1: (setUpAll) [E]\n"},
      {"compile-error", "flutter test: 0 passed, 1 FAILED.\n  • 00:02 +0 -1: loading /project/test/auth_service_test.dart [E]\n"},
      {"no-tests", "flutter test: ✗ did not succeed (exit code 79).\nLast lines of output:\nNo tests ran."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    // The fixture name reaches the fake flutter through this environment variable.
    testing::ScopedEnv fake("FAKE_FLUTTER_TEST", c.fixture);
    // A tool's non-zero exit, such as the no-tests fixture's 79, is not a runner error; it shows
    // up in the output, which the summaries read.
    auto out = worker::run_shell_command(project.path(), command, command);
    ASSERT_TRUE(out) << out.error().text;
    const auto s = summarize_flutter_test(*out);
    // Only the start of each summary is compared, so the lines that follow may vary.
    EXPECT_EQ(s.rfind(c.summary_start, 0), 0u) << s;
  }
}

// The analyzer's and pub's own texts, replayed by the fake Flutter through the command runner as the
// flutter_analyze and flutter_pub_get tools run them.
TEST(FlutterTools, SummariseWhatTheToolsPrint) {
  testing::TempDir project;
  const std::string flutter = (testing::fakebin_dir() / "flutter").string();
  const struct {
    const char* variable;
    const char* fixture;
    std::string command;
    std::string summary_start;
  } cases[] = {
      {"FAKE_FLUTTER_ANALYZE", "clean", "analyze", "flutter analyze: ✓ no issues found."},
      {"FAKE_FLUTTER_ANALYZE", "issues", "analyze",
       "flutter analyze: 1 error(s), 1 warning(s), 2 info(s).\n\nFIX THESE FIRST — the project will not compile/run "
       "with errors:\n  • lib/screens/login.dart:42:19 — The method 'signIn' isn't defined for the type 'AuthService' "
       "[undefined_method]\n"},
      {"FAKE_FLUTTER_ANALYZE", "infos", "analyze", "flutter analyze: 0 error(s), 0 warning(s), 1 info(s).\n"},
      {"FAKE_FLUTTER_PUB", "ok", "pub get", "flutter pub get: ✓ dependencies resolved."},
      {"FAKE_FLUTTER_PUB", "changed", "pub get", "flutter pub get: ✓ done."},
      {"FAKE_FLUTTER_PUB", "conflict", "pub get",
       "flutter pub get: ✗ DEPENDENCY CONFLICT (version solving failed).\n  Because every version of "
       "flutter_localizations from sdk depends on intl 0.19.0 and demo_app depends on intl ^0.20.2"},
      {"FAKE_FLUTTER_PUB", "offline", "pub get", "flutter pub get reported a problem:\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    testing::ScopedEnv fake(c.variable, c.fixture);
    const std::string command = flutter + " " + c.command;
    auto out = worker::run_shell_command(project.path(), command, command);
    ASSERT_TRUE(out) << out.error().text;
    // Analyzer output goes through the parser first, while pub output is summarised from the raw
    // text.
    const std::string s = c.command == "analyze" ? summarize_flutter_analyze(parse_flutter_analyze(*out), *out)
                                                 : summarize_pub_get(*out);
    EXPECT_EQ(s.rfind(c.summary_start, 0), 0u) << s;
  }
}

// A missing or broken flutter must never read as a passing run.
TEST(FlutterTest, MissingToolIsAFailureNotAPass) {
  testing::TempDir project;
  testing::FakeTools tools;
  // A fake flutter that prints an error and exits 1.
  tools.add("flutter", "echo 'Error: no pubspec.yaml' >&2; exit 1");
  const std::string cmd = tools.dir().string() + "/flutter test";
  // The second command names no program at all, so the shell itself reports the failure.
  for (const std::string& command : {cmd, std::string("zorv-no-such-flutter test")}) {
    auto out = worker::run_shell_command(project.path(), command, command);
    ASSERT_TRUE(out) << out.error().text;
    const auto s = summarize_flutter_test(*out);
    EXPECT_EQ(s.find("✓"), std::string::npos) << s;
    // Both shapes start with the failed-run header carrying the exit code.
    EXPECT_EQ(s.rfind("flutter test: ✗ did not succeed (exit code ", 0), 0u) << s;
  }
}

TEST(FailedRunSummary, KeepsTheLastTwentyLines) {
  std::string out;
  for (int i = 1; i <= 30; ++i) out += "l" + std::to_string(i) + "\n";
  out += "\nCommand exited with code 2.";
  // The exit code is passed in as an argument, not read from the text here.
  const auto s = failed_run_summary("flutter test", out, 2);
  // Of thirty lines, the last twenty start at l11; the blank line and the runner's exit line are
  // not counted among them.
  EXPECT_EQ(s.rfind("flutter test: ✗ did not succeed (exit code 2).\nLast lines of output:\nl11\n", 0), 0u) << s;
  EXPECT_TRUE(s.ends_with("\nl30")) << s;
}

}  // namespace
}  // namespace zorv::flutter
