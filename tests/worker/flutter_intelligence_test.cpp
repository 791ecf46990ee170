/*
 * Table-driven checks of flutter_intelligence_block, which reads a project folder and returns an
 * optional text block. Each case writes pubspec.yaml into a fresh temp directory, creates the
 * listed folders and, when given, writes analysis_options.yaml. It then compares the returned
 * block byte for byte with kHead plus the expected body. The cases pin the order of the lines, how
 * the pubspec is read (quotes, CRLF, comments, nested keys, a missing name), which folder sets
 * name an architecture, which include line names a lint ruleset, and the cap on listed
 * dependencies. The second test covers when no block is returned.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "worker/prompt.h"

namespace zorv::worker {
namespace {

using testing::TempDir;
using testing::write_file;

// Every expected block starts with this separator and heading, so each case holds only the lines
// after it.
constexpr std::string_view kHead = "\n\n====\n\nFLUTTER PROJECT INTELLIGENCE (match these conventions exactly)\n\n";

struct Case {
  std::string name;
  std::string pubspec;
  std::vector<std::string> folders;
  std::string analysis_options;  // empty: no file
  std::string expected_body;     // after the heading
};

// Builds a Flutter pubspec named big with dep1 to dep30 after the flutter sdk entry; the expected
// block lists only the first 24 of them and not the flutter entry.
std::string thirty_dependencies() {
  std::string s = "name: big\ndependencies:\n  flutter:\n    sdk: flutter\n";
  for (int i = 1; i <= 30; ++i) s += "  dep" + std::to_string(i) + ": ^1.0.0\n";
  return s;
}

// Joins dep1 to dep24 with ", " and puts no separator before the first, matching the Key
// dependencies line expected for thirty_dependencies().
std::string first_24() {
  std::string s;
  for (int i = 1; i <= 24; ++i) s += (i > 1 ? ", dep" : "dep") + std::to_string(i);
  return s;
}

// Expected right after the Key dependencies line; the cases whose pubspec yields no listed
// dependency have neither line.
const std::string kUseOnly =
    "  Use ONLY packages already in pubspec.yaml unless the task requires a new one (then add it via pubspec + flutter_pub_get).\n";
// Expected when the pubspec holds no package the state detection knows, as in the name-and-flutter
// pubspecs and the thirty-dependency one.
const std::string kNoState =
    "- State management: none detected — match existing patterns; do NOT introduce a new state library without asking.\n";

TEST(FlutterIntelligence, Table) {
  // Points the cases pin: provider comes first in the pubspec yet Riverpod comes first in the
  // label, and two Riverpod packages give one label. A dev_dependencies package (get) both selects
  // GetX and is listed, while flutter_test with sdk: flutter is not. nested is listed but its
  // child version is not. An include line wins over a comment naming another ruleset. A
  // whitespace-only options file reads as none configured. A pubspec with no name line has no
  // Package line.
  const std::vector<Case> cases = {
      {"labels in table order, each once",
       "name: shop\ndependencies:\n  flutter:\n    sdk: flutter\n  provider: ^6.0.0\n  flutter_riverpod: ^2.0.0\n"
       "  hooks_riverpod: ^2.0.0\n",
       {},
       "",
       "- Package: shop\n- State management: Riverpod + Provider — use THIS, do not mix in another.\n"
       "- Architecture: flat / unspecified\n- Lint ruleset: none configured — write code that passes it.\n"
       "- Key dependencies: provider, flutter_riverpod, hooks_riverpod\n" + kUseOnly},
      {"constraints: quotes stripped, sdk: flutter under a dependency ignored, nested keys skipped",
       "name: app\r\nenvironment:\r\n  sdk: '>=3.0.0 <4.0.0'\r\n  flutter: \">=3.10.0\"\r\ndependencies:\r\n"
       "  flutter:\r\n    sdk: flutter\r\n  # a comment\r\n\r\n  http: ^1.0.0\r\n  nested:\r\n    version: 2\r\n"
       "dev_dependencies:\r\n  flutter_test:\r\n    sdk: flutter\r\n  get: ^4.0.0\r\nflutter:\r\n  uses-material-design: true\r\n",
       {"lib/features/auth"},
       "include: package:very_good_analysis/analysis_options.yaml\n# flutter_lints was here\n",
       "- Package: app\n- Dart SDK constraint: >=3.0.0 <4.0.0\n- Flutter constraint: >=3.10.0\n"
       "- State management: GetX — use THIS, do not mix in another.\n- Architecture: feature-first (lib/features/*)\n"
       "- Lint ruleset: very_good_analysis (strict) — write code that passes it.\n"
       "- Key dependencies: http, nested, get\n" + kUseOnly},
      {"clean architecture needs domain, data and presentation or ui",
       "name: c\ndependencies:\n  flutter_bloc: any\n",
       {"lib/domain", "lib/data", "lib/ui"},
       "include: package:flutter_lints/flutter.yaml\n",
       "- Package: c\n- State management: BLoC — use THIS, do not mix in another.\n"
       "- Architecture: clean architecture (domain/data/presentation)\n"
       "- Lint ruleset: flutter_lints (recommended) — write code that passes it.\n- Key dependencies: flutter_bloc\n" +
           kUseOnly},
      {"domain and data alone are flat",
       "name: d\nflutter:\n",
       {"lib/domain", "lib/data"},
       "include: package:lints/recommended.yaml\n",
       "- Package: d\n" + kNoState +
           "- Architecture: flat / unspecified\n- Lint ruleset: lints (core/recommended) — write code that passes it.\n"},
      {"screens make it layered; a custom options file",
       "name: e\nflutter:\n",
       {"lib/domain", "lib/data", "lib/screens"},
       "linter:\n  rules: []\n",
       "- Package: e\n" + kNoState +
           "- Architecture: layered (screens/widgets/services)\n"
           "- Lint ruleset: custom analysis_options.yaml — write code that passes it.\n"},
      {"four spaces of indentation is nested, two is a dependency; get_it is not get",
       "dependencies:\n  flutter:\n    sdk: flutter\n  get_it: ^7.0.0\n  group:\n    inner: 1\n",
       {},
       "   \n",
       "- State management: GetIt (service locator) — use THIS, do not mix in another.\n"
       "- Architecture: flat / unspecified\n- Lint ruleset: none configured — write code that passes it.\n"
       "- Key dependencies: get_it, group\n" + kUseOnly},
      {"a CRLF file whose last line has no line feed reads like one that has",
       "name: tail\r\nenvironment:\r\n  sdk: '>=3.1.0 <4.0.0'\r\ndependencies:\r\n  flutter:\r\n    sdk: flutter\r\n"
       "  dio: ^5.0.0\r\nflutter_bloc\r",
       {},
       "",
       "- Package: tail\n- Dart SDK constraint: >=3.1.0 <4.0.0\n"
       "- State management: BLoC — use THIS, do not mix in another.\n"
       "- Architecture: flat / unspecified\n- Lint ruleset: none configured — write code that passes it.\n"
       "- Key dependencies: dio, flutter_bloc\n" + kUseOnly},
      {"thirty dependencies list the first 24",
       thirty_dependencies(),
       {},
       "",
       "- Package: big\n" + kNoState +
           "- Architecture: flat / unspecified\n- Lint ruleset: none configured — write code that passes it.\n"
           "- Key dependencies: " + first_24() + "\n" + kUseOnly},
  };
  // Each case gets its own TempDir, so files and folders from one case never reach the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "pubspec.yaml", c.pubspec);
    // create_directories makes nested paths such as lib/features/auth in one call.
    for (const auto& f : c.folders) std::filesystem::create_directories(dir / f);
    // Only an empty string skips the file; the whitespace-only case still writes one and still
    // expects none configured.
    if (!c.analysis_options.empty()) write_file(dir / "analysis_options.yaml", c.analysis_options);
    const auto block = flutter_intelligence_block(dir.path());
    // ASSERT_TRUE ends the whole test here when no block comes back, before *block is read.
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(*block, std::string(kHead) + c.expected_body);
  }
}

TEST(FlutterIntelligence, NoSectionWithoutAFlutterPubspec) {
  TempDir dir;
  // An empty directory, with no pubspec.yaml at all, gives no block.
  EXPECT_FALSE(flutter_intelligence_block(dir.path()).has_value());
  // A dependency named Flutter_like does not make this a Flutter pubspec, so there is still no
  // block.
  write_file(dir / "pubspec.yaml", "name: pure_dart\ndependencies:\n  Flutter_like: any\n");
  EXPECT_FALSE(flutter_intelligence_block(dir.path()).has_value());
  // A file named lib/features is not a folder.
  write_file(dir / "pubspec.yaml", "name: x\nflutter:\n");
  write_file(dir / "lib/features", "");
  const auto block = flutter_intelligence_block(dir.path());
  ASSERT_TRUE(block.has_value());
  // Only the architecture line matters here; the rest of the block is not checked.
  EXPECT_NE(block->find("- Architecture: flat / unspecified\n"), std::string::npos);
}

}  // namespace
}  // namespace zorv::worker
