// Test generation: the three templates byte for byte with the project's package, names and paths
// taken from hostile file names, and the package import rules.
#include <gtest/gtest.h>

#include "test_agent/generator.h"

namespace zorv::test_agent {
namespace {

// Builds a report by hand, so no file is read and git is never run. Each path gets its role from
// classify_file_role and zero line counts, and risk is forced to High, so the output depends only
// on role rules and strategy ordering.
TestStrategy strategy_for(const std::vector<std::string>& paths) {
  ImpactReport r;
  for (const auto& p : paths) r.changed_files.push_back({p, std::string(classify_file_role(p)), 0, 0});
  // Only some cases take the report's risk: below, service and widget cases print "Risk: High",
  // the router case prints Medium and the model case prints Low.
  r.risk_level = RiskLevel::High;
  return build_test_strategy(r);
}

TEST(GeneratedTests, TemplatesAreFilledWithThePackageImport) {
  const auto tests = generate_tests(
      strategy_for({"lib/services/auth_service.dart", "lib/screens/home_screen.dart", "lib/router/app_router.dart"}),
      "shop_app");
  // Six cases come out: three unit cases for the service, two widget cases for the screen and one
  // integration case for the router. They come in unit, widget, integration order, so tests[2] is
  // the service's third case, "tc_003".
  ASSERT_EQ(tests.size(), 6u);
  EXPECT_EQ(tests[2].id, "tc_003");
  EXPECT_EQ(tests[2].name, "test_failure_states_in_auth_service");
  // Only the stem of the target is kept: "lib/services/auth_service.dart" becomes
  // "test/auth_service_test.dart".
  EXPECT_EQ(tests[2].file_path, "test/auth_service_test.dart");
  EXPECT_EQ(tests[2].target, "lib/services/auth_service.dart");
  EXPECT_EQ(tests[2].category, TestCategory::FailureState);
  // The second import comes from package_import: "lib/" is dropped and "package:shop_app/" is put
  // in front. The scenario text goes after the em dash, and the content ends at the closing brace
  // with no final newline.
  EXPECT_EQ(tests[2].content,
            "import 'package:flutter_test/flutter_test.dart';\n"
            "import 'package:shop_app/services/auth_service.dart';\n"
            "\n"
            "void main() {\n"
            "  test('test_failure_states_in_auth_service', () {\n"
            "   // TODO: Implement \u2014 Test failure states in auth_service\n"
            "   // Risk: High\n"
            "  });\n"
            "}");
  EXPECT_EQ(tests[3].file_path, "test/home_screen_test.dart");
  // The widget template adds the material import before the app import and pumps a bare
  // MaterialApp with an empty Scaffold as its arrange step.
  EXPECT_EQ(tests[3].content,
            "import 'package:flutter_test/flutter_test.dart';\n"
            "import 'package:flutter/material.dart';\n"
            "import 'package:shop_app/screens/home_screen.dart';\n"
            "\n"
            "void main() {\n"
            "  testWidgets('render_home_screen_correctly_with_default_state', (WidgetTester tester) async {\n"
            "   // Arrange\n"
            "   await tester.pumpWidget(\n"
            "    const MaterialApp(home: Scaffold()),\n"
            "   );\n"
            "   // TODO: Implement \u2014 Render home_screen correctly with default state\n"
            "   // Risk: High\n"
            "  });\n"
            "}");
  // The name is sanitize_test_name of the scenario "Handle user interaction in home_screen":
  // lower-cased, with spaces turned into underscores.
  EXPECT_EQ(tests[4].name, "handle_user_interaction_in_home_screen");
  // Integration cases go under integration_test/ instead of test/.
  EXPECT_EQ(tests[5].file_path, "integration_test/app_router_test.dart");
  // The integration template imports the package's main.dart whatever the target is, and pumps
  // MyApp.
  EXPECT_EQ(tests[5].content,
            "import 'package:integration_test/integration_test.dart';\n"
            "import 'package:flutter_test/flutter_test.dart';\n"
            "import 'package:shop_app/main.dart';\n"
            "\n"
            "void main() {\n"
            "  IntegrationTestWidgetsFlutterBinding.ensureInitialized();\n"
            "\n"
            "  testWidgets('verify_navigation_flow_through_app_router', (WidgetTester tester) async {\n"
            "   await tester.pumpWidget(const MyApp());\n"
            "   await tester.pumpAndSettle();\n"
            "   // TODO: Implement \u2014 Verify navigation flow through app_router\n"
            "   // Risk: Medium\n"
            "  });\n"
            "}");
}

TEST(GeneratedTests, WithoutAPackageNothingOfTheAppIsImported) {
  const auto tests =
      generate_tests(strategy_for({"lib/models/user.dart", "lib/router/app_router.dart"}), std::nullopt);
  // A model file yields one validation case and a route file one integration case, so two in all.
  ASSERT_EQ(tests.size(), 2u);
  EXPECT_EQ(tests[0].content,
            "import 'package:flutter_test/flutter_test.dart';\n"
            "\n"
            "void main() {\n"
            "  test('validate_user', () {\n"
            "   // TODO: Implement \u2014 Validate user\n"
            "   // Risk: Low\n"
            "  });\n"
            "}");
  // Only the header is checked: with no package, the main.dart import line is left out too.
  EXPECT_TRUE(tests[1].content.starts_with("import 'package:integration_test/integration_test.dart';\n"
                                            "import 'package:flutter_test/flutter_test.dart';\n"
                                            "\n"
                                            "void main() {\n"))
      << tests[1].content;
}

TEST(GeneratedTests, AHostileFileNameStaysInsideItsCommentAndName) {
  // A changed file whose name carries line breaks, quotes and code.
  const std::string target = "lib/evil\n}); import 'dart:io'; #\u2028x\r'\u0085$y\u2029z.dart";
  // The target fails package_import's checks because it has quotes and line breaks, so the content
  // below has no app import even though a package is given.
  const auto tests = generate_tests(strategy_for({target}), "shop_app");
  ASSERT_EQ(tests.size(), 1u);
  // The file path is not sanitized: the stem after "lib/" goes in raw, line breaks and quotes
  // included.
  EXPECT_EQ(tests[0].file_path, "test/evil\n}); import 'dart:io'; #\u2028x\r'\u0085$y\u2029z_test.dart");
  // Traced: "\n", "\r", the spaces and U+0085/U+2028/U+2029 each become "_", while "});", quotes,
  // ":", ";", "#" and "$" are dropped. That gives "evil__import" from "\n});" plus a space, and
  // "y_z" from U+2029.
  EXPECT_EQ(tests[0].name, "validate_evil__import_dartio__x__y_z");
  // In the comment the same break characters become single spaces, so the scenario cannot leave
  // its line. Punctuation is kept, because a Dart line comment cannot be closed early.
  EXPECT_EQ(tests[0].content,
            "import 'package:flutter_test/flutter_test.dart';\n"
            "\n"
            "void main() {\n"
            "  test('validate_evil__import_dartio__x__y_z', () {\n"
            "   // TODO: Implement \u2014 Validate evil }); import 'dart:io'; # x ' $y z\n"
            "   // Risk: Low\n"
            "  });\n"
            "}");
}

TEST(GeneratedTests, PathsDependOnlyOnTheStem) {
  // Two files with the same stem map to the same test path, and nothing makes them unique. An
  // empty path falls back to the stem "unknown".
  const auto tests = generate_tests(strategy_for({"lib/a/user_model.dart", "lib/b/user_model.dart", ""}), "p");
  ASSERT_EQ(tests.size(), 3u);
  EXPECT_EQ(tests[0].file_path, "test/user_model_test.dart");
  EXPECT_EQ(tests[1].file_path, "test/user_model_test.dart");
  EXPECT_EQ(tests[2].file_path, "test/unknown_test.dart");
}

// Only targets under "lib/" that end in ".dart" and have a non-empty name are accepted. "..",
// empty segments, quotes, backslash, "$", tabs and Unicode line breaks are refused. Non-ASCII
// letters pass. A package name with capitals, or one that is a reserved word, gives no import for
// any target.
TEST(PackageImport, OnlyPlainLibraryFilesOfAValidPackage) {
  const struct {
    std::string_view package, target;
    std::optional<std::string> import;
  } cases[] = {
      {"shop_app", "lib/services/auth_service.dart", "package:shop_app/services/auth_service.dart"},
      {"shop_app", "lib/main.dart", "package:shop_app/main.dart"},
      {"shop_app", "lib/caf\u00e9.dart", "package:shop_app/caf\u00e9.dart"},
      {"shop_app", "lib/a.dart.dart", "package:shop_app/a.dart.dart"},
      {"shop_app", "test/a_test.dart", std::nullopt},
      {"shop_app", "lib/readme.md", std::nullopt},
      {"shop_app", "lib/.dart", std::nullopt},
      {"shop_app", "lib/../evil.dart", std::nullopt},
      {"shop_app", "lib//a.dart", std::nullopt},
      {"shop_app", "lib/it's.dart", std::nullopt},
      {"shop_app", "lib/q\".dart", std::nullopt},
      {"shop_app", "lib/back\\slash.dart", std::nullopt},
      {"shop_app", "lib/${x}.dart", std::nullopt},
      {"shop_app", "lib/tab\t.dart", std::nullopt},
      {"shop_app", "lib/nel\u0085.dart", std::nullopt},
      {"shop_app", "lib/ls\u2028.dart", std::nullopt},
      {"Shop", "lib/a.dart", std::nullopt},
      {"class", "lib/a.dart", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(package_import(c.package, c.target), c.import);
  }
}

// Only a top-level "name:" counts. A leading BOM, a trailing "#" comment, surrounding quotes and a
// CR are stripped. Nested keys, spaces, a leading digit, hyphens, injected code and reserved words
// such as "void" give nothing.
TEST(PackageName, TheTopLevelNameWhenItIsAValidDartPackageName) {
  const struct {
    std::string_view pubspec;
    std::optional<std::string> name;
  } cases[] = {
      {"name: shop_app\nversion: 1.0.0\n", "shop_app"},
      {"\xEF\xBB\xBFname: app2 # the app\n", "app2"},
      {"description: x\nname: 'quoted'\n", "quoted"},
      {"name: \"dq\"\r\n", "dq"},
      {"dependencies:\n  name: nested\n", std::nullopt},
      {"name: My App\n", std::nullopt},
      {"name: 2fast\n", std::nullopt},
      {"name: shop-app\n", std::nullopt},
      {"name: x'; import 'dart:io\n", std::nullopt},
      {"name: void\n", std::nullopt},
      {"version: 1.0.0\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pubspec);
    EXPECT_EQ(dart_package_name(c.pubspec), c.name);
  }
}

// Letters of any script and digits are kept and lower-cased. Spaces, CR and LF become "_"
// ("a\r\nb" gives "a__b"). Other punctuation is dropped, and outer whitespace is trimmed while an
// inner tab is kept.
TEST(SanitizeTestName, KeepsLettersDigitsAndSpacesOfTheFirstEighty) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"Verify business logic in auth_service", "verify_business_logic_in_auth_service"},
      {"Handle user interaction in LoginScreen", "handle_user_interaction_in_loginscreen"},
      {"It's the user's v2.0 - done!", "its_the_users_v20__done"},
      {"  padded\t", "padded"},
      {"tab\tinside", "tab\tinside"},
      {"Ünïcödé ЖУК ٣", "ünïcödé_жук_٣"},
      {"a\r\nb", "a__b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(sanitize_test_name(c.in), c.out);
  }
  // Punctuation does not count towards the 80; the cut comes before the trim.
  EXPECT_EQ(sanitize_test_name(std::string(100, '.') + std::string(79, 'a') + " bc"), std::string(79, 'a'));
  EXPECT_EQ(sanitize_test_name(std::string(85, 'x')), std::string(80, 'x'));
}

// "/" and "\" both split the path, and a trailing slash is ignored ("lib/" gives "lib"). A
// leading-dot name stays whole, while ".." or nothing at all falls back to "unknown".
TEST(FileStemOrUnknown, BothSlashesSeparate) {
  const struct {
    std::string_view path, stem;
  } cases[] = {
      {"lib/screens/home_page.dart", "home_page"}, {"lib\\win\\name.dart", "name"}, {"", "unknown"},
      {"lib/", "lib"}, {".hidden", ".hidden"}, {"a/..", "unknown"}, {"/", "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_stem_or_unknown(c.path), c.stem);
  }
}

}  // namespace
}  // namespace zorv::test_agent
