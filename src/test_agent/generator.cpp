/*
 * Turns a test strategy's cases into Dart test files. Each unit, widget or integration case
 * becomes one GeneratedTest: its path comes from the target's file stem, and its content is a
 * fixed skeleton filled with the case's name, scenario and risk. dart_package_name reads the
 * package name from pubspec text, and package_import uses it to build the import line. Both admit
 * only plain names, and every piece placed inside a quoted Dart string is filtered first
 * (package_import's checks, sanitize_test_name), so no value can close or escape that string.
 */
#include "test_agent/generator.h"

#include <array>

#include "base/text.h"
#include "base/utf8.h"
#include "platform/unicode.h"
#include "test_agent/path_names.h"

namespace zorv::test_agent {

namespace {

// is_dart_package_name rejects a name equal to any of these words as a whole.
constexpr std::array<std::string_view, 33> kDartReservedWords = {
    "assert", "break",   "case",  "catch", "class",  "const",   "continue", "default", "do",
    "else",   "enum",    "extends", "false", "final", "finally", "for",     "if",      "in",
    "is",     "new",     "null",  "rethrow", "return", "super",  "switch",  "this",    "throw",
    "true",   "try",     "var",   "void",  "while",  "with"};

// Accepts only lowercase letters, digits and underscores, not starting with a digit: "my_app2"
// passes, while "", "2app", "My_App" and "class" fail.
bool is_dart_package_name(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  for (auto w : kDartReservedWords)
    if (s == w) return false;
  return true;
}

// Characters that end a line for some reader of the file: Dart itself, editors, or tools.
bool is_line_break(char32_t c) {
  return c == U'\n' || c == U'\r' || c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

// A text that may sit inside a single-quoted Dart string as it is.
bool safe_in_dart_string(std::string_view s) {
  // Invalid UTF-8 is rejected first, so next_char below only ever walks whole characters.
  if (!is_valid_utf8(s)) return false;
  for (std::size_t i = 0; i < s.size();) {
    const char32_t c = platform::next_char(s, i);
    // A quote or backslash would end or escape the single-quoted string, and `$` would start an
    // interpolation.
    if (c == U'\'' || c == U'"' || c == U'\\' || c == U'$') return false;
    // Rejects C0 and C1 control characters as well as every line break that is_line_break knows.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || is_line_break(c)) return false;
  }
  return true;
}

// The scenario as one comment line: line breaks become spaces.
std::string one_line(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    const char32_t c = platform::next_char(s, i);
    if (is_line_break(c))
      out += ' ';
    else
      out.append(s.substr(start, i - start));
  }
  return out;
}

enum class Kind { Unit, Widget, Integration };

std::string render(Kind kind, const std::optional<std::string>& import, std::string_view name,
                   std::string_view scenario, RiskLevel risk) {
  std::vector<std::string> lines;
  auto imports = [&](std::initializer_list<std::string_view> fixed) {
    for (auto l : fixed) lines.emplace_back(l);
    if (import) lines.push_back("import '" + *import + "';");
    lines.emplace_back("");
  };
  // The scenario only lands in a comment, so removing its line breaks is enough; a break would end
  // the comment and turn the rest of the scenario into code.
  const std::string todo = "   // TODO: Implement \u2014 " + one_line(scenario);
  const std::string risk_line = "   // Risk: " + std::string(risk_level_name(risk));
  switch (kind) {
    case Kind::Unit:
      imports({"import 'package:flutter_test/flutter_test.dart';"});
      lines.emplace_back("void main() {");
      lines.push_back("  test('" + std::string(name) + "', () {");
      break;
    case Kind::Widget:
      imports({"import 'package:flutter_test/flutter_test.dart';", "import 'package:flutter/material.dart';"});
      lines.emplace_back("void main() {");
      lines.push_back("  testWidgets('" + std::string(name) + "', (WidgetTester tester) async {");
      lines.emplace_back("   // Arrange");
      lines.emplace_back("   await tester.pumpWidget(");
      lines.emplace_back("    const MaterialApp(home: Scaffold()),");
      lines.emplace_back("   );");
      break;
    case Kind::Integration:
      imports({"import 'package:integration_test/integration_test.dart';",
               "import 'package:flutter_test/flutter_test.dart';"});
      lines.emplace_back("void main() {");
      lines.emplace_back("  IntegrationTestWidgetsFlutterBinding.ensureInitialized();");
      lines.emplace_back("");
      lines.push_back("  testWidgets('" + std::string(name) + "', (WidgetTester tester) async {");
      lines.emplace_back("   await tester.pumpWidget(const MyApp());");
      lines.emplace_back("   await tester.pumpAndSettle();");
      break;
  }
  lines.push_back(todo);
  lines.push_back(risk_line);
  lines.emplace_back("  });");
  lines.emplace_back("}");
  return join(lines, "\n");
}

GeneratedTest generate_one(const TestCase& c, Kind kind, const std::optional<std::string>& package) {
  GeneratedTest t;
  t.id = c.id;
  t.name = sanitize_test_name(c.scenario);
  const std::string stem = file_stem_or_unknown(c.target);
  // Two targets with the same stem get the same path. For example, lib/a/home.dart and
  // lib/b/home.dart both give test/home_test.dart.
  t.file_path = (kind == Kind::Integration ? "integration_test/" : "test/") + stem + "_test.dart";
  std::optional<std::string> import;
  // Without a package, no import line is rendered. Integration tests import the app's main.dart
  // rather than the target, since their skeleton pumps MyApp.
  if (package) {
    if (kind == Kind::Integration)
      import = "package:" + *package + "/main.dart";
    else
      import = package_import(*package, c.target);
  }
  t.content = render(kind, import, t.name, c.scenario, c.risk);
  t.target = c.target;
  t.category = c.category;
  return t;
}

}  // namespace

std::optional<std::string> dart_package_name(std::string_view pubspec) {
  pubspec = without_byte_order_mark(pubspec);
  for (std::string_view line : split_lines(pubspec)) {
    if (!line.starts_with("name:")) continue;
    std::string_view v = line.substr(5);
    // Only " #" starts a trailing comment; a '#' with no space before it stays part of the value.
    if (const auto hash = v.find(" #"); hash != std::string_view::npos) v = v.substr(0, hash);
    v = trim_white_space(v);
    // Strips one pair of matching quotes, so name: 'my_app' gives my_app. A lone quote character
    // has size 1 and stays, then fails the name check.
    if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    // The first line starting with "name:" decides. An invalid name there gives none rather than a
    // search further down, and indented "name:" lines are never looked at.
    if (!is_dart_package_name(v)) return std::nullopt;
    return std::string(v);
  }
  return std::nullopt;
}

std::optional<std::string> package_import(std::string_view package, std::string_view target) {
  if (!is_dart_package_name(package)) return std::nullopt;
  if (!target.starts_with("lib/") || !target.ends_with(".dart")) return std::nullopt;
  // For example, "lib/a.dart" has size 10, so inner is substr(4, 1), which is "a".
  if (target.size() <= 9) return std::nullopt;  // "lib/" + ".dart" with nothing between
  const std::string_view inner = target.substr(4, target.size() - 9);
  if (!safe_in_dart_string(inner)) return std::nullopt;
  // Every component a plain name: "", "." or ".." would point somewhere else than the file.
  for (std::string_view rest = inner;;) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // For example, package my_app and target lib/src/home.dart give "package:my_app/src/home.dart".
  return "package:" + std::string(package) + "/" + std::string(inner) + ".dart";
}

std::vector<GeneratedTest> generate_tests(const TestStrategy& strategy, const std::optional<std::string>& package) {
  std::vector<GeneratedTest> out;
  out.reserve(strategy.unit_tests.size() + strategy.widget_tests.size() + strategy.integration_tests.size());
  for (const auto& c : strategy.unit_tests) out.push_back(generate_one(c, Kind::Unit, package));
  for (const auto& c : strategy.widget_tests) out.push_back(generate_one(c, Kind::Widget, package));
  for (const auto& c : strategy.integration_tests) out.push_back(generate_one(c, Kind::Integration, package));
  return out;
}

std::string sanitize_test_name(std::string_view text) {
  const std::string valid = is_valid_utf8(text) ? std::string(text) : decode_utf8_lossy(text);
  std::string kept;
  std::size_t count = 0;
  // Stops after 80 kept characters, counted as characters and not bytes; dropped characters do not
  // count toward the limit.
  for (std::size_t i = 0; i < valid.size() && count < 80;) {
    const std::size_t start = i;
    const char32_t c = platform::next_char(valid, i);
    if (platform::is_alphabetic(c) || platform::is_numeric(c) || is_white_space(c) || c == U'_') {
      kept.append(valid, start, i - start);
      ++count;
    }
  }
  // Trimming before the join keeps edge spaces from becoming underscores. For example, "  Tap
  // Login!  " gives "tap_login". Only spaces and line breaks become '_'; other kept white space,
  // such as a tab, stays as it is.
  const std::string_view trimmed = trim_white_space(kept);
  std::string joined;
  joined.reserve(trimmed.size());
  for (std::size_t i = 0; i < trimmed.size();) {
    const std::size_t start = i;
    const char32_t c = platform::next_char(trimmed, i);
    if (c == U' ' || is_line_break(c))
      joined += '_';
    else
      joined.append(trimmed.substr(start, i - start));
  }
  return platform::to_lower(joined);
}

std::string file_stem_or_unknown(std::string_view path) {
  const auto name = last_path_component(path, "/\\");
  // A path with no last component or with invalid UTF-8 gives "unknown", so all such targets share
  // test/unknown_test.dart.
  if (!name || !is_valid_utf8(*name)) return "unknown";
  return std::string(stem_of(*name));
}

}  // namespace zorv::test_agent
