// The per-file rules, driven by tables of sample lines.
#include <gtest/gtest.h>

#include "files/project_folder.h"
#include "projectmap/builder.h"
#include "base/text.h"

namespace zorv::projectmap {
namespace {

// One row of the table below: a language, one source line, and the name and kind of the only
// symbol that line must yield.
struct SymbolCase {
  const char* lang;
  const char* line;
  const char* name;  // nullptr: no symbol
  const char* kind;
};

// The rows set the rules by example. Classes whose name starts with _ yield nothing. if and for
// are not calls, while setState( and Scaffold( are. Spaces around a line are ignored, and lines
// that open as comments or doc lines yield nothing. In ts, a capitalised const holding an arrow
// function or typed FC is a component, while a lowercase one or a plain value is not. In js,
// function counts only as a whole word.
TEST(ProjectMapRules, SymbolsOfSampleLines) {
  const SymbolCase cases[] = {
      {"dart", "class HomePage extends StatelessWidget {", "HomePage", "widget"},
      {"dart", "class Counter extends StatefulWidget {", "Counter", "widget"},
      {"dart", "abstract class Shape {", "Shape", "class"},
      {"dart", "class _HomeState extends State<Home> {", nullptr, nullptr},
      {"dart", "class _Tile extends StatelessWidget {", nullptr, nullptr},
      {"dart", "void main() {", "main", "function"},
      {"dart", "int twice(int x) => x * 2;", "twice", "function"},
      {"dart", "final x = compute(1);", nullptr, nullptr},
      {"dart", "if (ok) {", nullptr, nullptr},
      {"dart", "for (final x in xs) {", nullptr, nullptr},
      {"dart", "setState(() {", "setState", "function"},
      {"dart", "return Scaffold(", "Scaffold", "function"},
      {"dart", "  Widget build(BuildContext context) {  ", "build", "function"},
      {"dart", "}).then((v) {", nullptr, nullptr},
      {"dart", "Future<void> load() async {", "load", "function"},
      {"dart", "void größe() {", "größe", "function"},
      {"dart", "// void commented() {", nullptr, nullptr},
      {"dart", "* void doc() {", nullptr, nullptr},
      {"dart", "#!/usr/bin/env dart run()", nullptr, nullptr},
      {"ts", "export default function App() {", "App", "function"},
      {"ts", "export async function load$data() {", "load$data", "function"},
      {"ts", "export default class App extends Component {", "App", "class"},
      {"ts", "export const Button = () => (", "Button", "component"},
      {"ts", "const Card: FC<Props> = props", "Card", "component"},
      {"ts", "const render = () => 1;", nullptr, nullptr},
      {"ts", "const Value = 1;", nullptr, nullptr},
      {"js", "myfunction helper() {", nullptr, nullptr},
      {"js", "x=function f() {}", nullptr, nullptr},
      {"js", "  function _private() {", nullptr, nullptr},
      {"kotlin", "data class User(val id: Int)", "User", "class"},
      {"kotlin", "private fun load() {", "load", "function"},
      {"kotlin", "interface Repo {", "Repo", "class"},
      {"java", "public class Main {", "Main", "class"},
      {"swift", "struct ContentView: View {", "ContentView", "view"},
      {"swift", "final class Store {", "Store", "struct"},
      {"swift", "enum Tab {", "Tab", "enum"},
      {"swift", "func fetch() async throws {", "fetch", "function"},
  };
  for (const auto& c : cases) {
    const auto got = symbols_of(c.lang, c.line);
    if (!c.name) {
      // gtest builds the streamed message only when the expectation fails, so front() is read only
      // from a non-empty result.
      EXPECT_TRUE(got.empty()) << c.lang << ": " << c.line << " gave " << got.front().name;
      continue;
    }
    // ASSERT ends this test at once on a wrong count, so got[0] below is never read from an empty
    // vector.
    ASSERT_EQ(got.size(), 1u) << c.lang << ": " << c.line;
    EXPECT_EQ(got[0], (Symbol{c.name, c.kind})) << c.lang << ": " << c.line;
  }
}

// The keyword counts only where it first occurs, and only if it starts the line after leading
// spaces or follows a space. The identifier must begin right after it and not with a digit. It
// runs over letters, digits, $ and _, non-ASCII letters included, up to the first other byte, such
// as <.
TEST(ProjectMapRules, IdentAfterKeywordNeedsLineStartOrSpace) {
  EXPECT_EQ(ident_after_keyword("class A1$_b<T>", "class "), "A1$_b");
  EXPECT_EQ(ident_after_keyword("  class A", "class "), "A");
  EXPECT_EQ(ident_after_keyword("data class A", "class "), "A");
  // Here a letter comes before the keyword, so it is part of a longer word and is not matched.
  EXPECT_EQ(ident_after_keyword("subclass A", "class "), std::nullopt);
  EXPECT_EQ(ident_after_keyword("x.class A class B", "class "), std::nullopt);  // only the first occurrence
  EXPECT_EQ(ident_after_keyword("class 1A", "class "), std::nullopt);
  // The second space sits where the identifier must begin, so nothing is taken.
  EXPECT_EQ(ident_after_keyword("class  A", "class "), std::nullopt);
  EXPECT_EQ(ident_after_keyword("class Ärger", "class "), "Ärger");
}

// Forty-five one-line functions go in; the scan keeps the first forty in text order and drops f40
// to f44.
TEST(ProjectMapRules, SymbolScanStopsAtForty) {
  std::string text;
  for (int i = 0; i < 45; ++i) text += "void f" + std::to_string(i) + "() {}\n";
  const auto got = symbols_of("dart", text);
  ASSERT_EQ(got.size(), 40u);
  EXPECT_EQ(got.front().name, "f0");
  EXPECT_EQ(got.back().name, "f39");
}

// Each row expects exactly one base name, or none when base is null. Dart takes the last segment
// of a single-quoted import, also when the closing quote is missing. It strips every trailing
// .dart and keeps a dart: import whole. ts and js take the last segment after from, even in a
// comment and without quotes. An import without from gives nothing. Kotlin and java take the last
// dotted part without semicolons. Swift takes the module only when import starts the line.
TEST(ProjectMapRules, ImportBaseNames) {
  struct Case {
    const char* lang;
    const char* line;
    const char* base;  // nullptr: none
  };
  const Case cases[] = {
      {"dart", "import 'package:app/models/user.dart';", "user"},
      {"dart", "import 'dart:async';", "dart:async"},
      {"dart", "import 'x.dart.dart';", "x"},
      {"dart", "import \"package:app/user.dart\";", nullptr},
      {"dart", "import 'unterminated/thing", "thing"},
      {"ts", "import { a } from './utils/strings';", "strings"},
      {"ts", "// data from server", "server"},
      {"ts", "export * from \"../types\";", "types"},
      {"js", "import x from 'react'", "react"},
      {"ts", "import './side-effect';", nullptr},
      {"kotlin", "import com.example.data.UserRepository", "UserRepository"},
      {"java", "import java.util.List;;", "List"},
      {"swift", "import SwiftUI", "SwiftUI"},
      {"swift", "@testable import Core", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = import_base_names(c.lang, c.line);
    if (!c.base) {
      // As above, front() in the message runs only on a failed and therefore non-empty result.
      EXPECT_TRUE(got.empty()) << c.lang << ": " << c.line << " gave " << got.front();
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << c.lang << ": " << c.line;
    EXPECT_EQ(got[0], c.base) << c.lang << ": " << c.line;
  }
  // Only whole .dart endings are removed, repeatedly: a.dart.dart loses both, while a.dartx keeps
  // its name.
  EXPECT_EQ(trim_dart_suffix("a.dart.dart"), "a");
  EXPECT_EQ(trim_dart_suffix("a.dartx"), "a.dartx");
}

// Layers come from the lowercased path and the file text. config in the path beats a widget class
// in the text. ui comes from a ui-like folder or a widget base in the text. Path words decide
// state, service and model. A part of a word is enough: inspector falls in test and rapid in
// service. Text that merely says widget stays other.
TEST(ProjectMapRules, Layers) {
  struct Case {
    const char* lower_id;
    const char* text;
    const char* layer;
  };
  const Case cases[] = {
      {"test/widget_test.dart", "", "test"},
      {"lib/inspector.dart", "", "test"},
      {"src/__tests__/a.ts", "", "test"},
      {"lib/app_config.dart", "class HomeScreen extends Widget", "config"},
      {"lib/settings_page.dart", "", "config"},
      {"lib/home.dart", "extends StatelessWidget", "ui"},
      {"lib/a.swift", "struct A: View", "ui"},
      {"app/main.kt", "class MainActivity", "ui"},
      {"lib/widget/a.dart", "", "ui"},
      {"src/ui/a.ts", "", "ui"},
      {"lib/auth_provider.dart", "", "state"},
      {"lib/state/a.dart", "", "state"},
      {"lib/rapid.dart", "", "service"},
      {"lib/data/a.dart", "", "service"},
      {"lib/user_dto.dart", "", "model"},
      {"lib/main.dart", "widget", "other"},
      {"lib/views/a.dart", "", "ui"},
  };
  // layer_for gets the ids exactly as written, so each lower_id in the table is already lowercase.
  for (const auto& c : cases) EXPECT_EQ(layer_for(c.lower_id, c.text), c.layer) << c.lower_id;
}

TEST(ProjectMapRules, LinesNamesAndRootNames) {
  // A line is counted for each newline, plus one for a non-empty tail without one. So a\r\nb is
  // one break plus the tail b, giving 2, and \n\n is 2 with no tail.
  EXPECT_EQ(count_lines(""), 0u);
  EXPECT_EQ(count_lines("a\n"), 1u);
  EXPECT_EQ(count_lines("a\r\nb"), 2u);
  EXPECT_EQ(count_lines("\n\n"), 2u);

  // A null ext means split_file_name must report no extension at all, which is not the same as the
  // empty one for x.
  struct NameCase {
    const char* name;
    const char* stem;
    const char* ext;  // nullptr: none
  };
  // The split is at the last dot, but a dot that begins the name belongs to the stem. So .env has
  // no extension, .env.local splits into .env and local, and a trailing dot gives an empty
  // extension.
  const NameCase names[] = {{"user.dart", "user", "dart"}, {"a.g.dart", "a.g", "dart"}, {"Makefile", "Makefile", nullptr},
                            {".env", ".env", nullptr},     {".env.local", ".env", "local"}, {"x.", "x", ""}};
  for (const auto& n : names) {
    const auto parts = split_file_name(n.name);
    EXPECT_EQ(parts.stem, n.stem) << n.name;
    if (n.ext)
      EXPECT_EQ(parts.extension, n.ext) << n.name;
    else
      EXPECT_EQ(parts.extension, std::nullopt) << n.name;
  }
  EXPECT_EQ(language_for_extension("kts"), "kotlin");
  EXPECT_EQ(language_for_extension("mjs"), "js");
  EXPECT_EQ(language_for_extension("tsx"), "ts");
  // Extensions outside the known set give nullopt rather than a language.
  EXPECT_EQ(language_for_extension("py"), std::nullopt);

  // The root name is the last real path part, with trailing slashes and a final . dropped. / and a
  // path ending in .. give an empty name.
  EXPECT_EQ(files::project_root_name("/home/u/app"), "app");
  EXPECT_EQ(files::project_root_name("/home/u/app/"), "app");
  EXPECT_EQ(files::project_root_name("/home/u/app/."), "app");
  EXPECT_EQ(files::project_root_name("/"), "");
  EXPECT_EQ(files::project_root_name("/home/.."), "");
}

}  // namespace
}  // namespace zorv::projectmap
