/*
 * Turns the text output of flutter analyze, flutter pub get and flutter test into short summaries
 * with counts, chosen lines and fix hints. parse_flutter_analyze splits each line on " • " into an
 * AnalyzeReport, which summarize_flutter_analyze lists by severity with lint_hint advice attached.
 * The pub get and test summaries scan the raw text for phrases and counters instead. When nothing
 * readable comes out and the exit code found by read_exit_code is non-zero, each falls back to
 * failed_run_summary, which shows the last lines before the exit line.
 */
#include "flutter/summaries.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include <fmt/format.h>

#include "base/text.h"
#include "base/utf8.h"
#include "platform/unicode.h"

namespace zorv::flutter {

namespace {


// The function-local static is built once, on first use. Keys are analyzer codes, matched exactly
// after trimming; codes that share advice each need their own entry.
const std::unordered_map<std::string_view, std::string_view>& lint_hints() {
  static const std::unordered_map<std::string_view, std::string_view> table = {
    {"dead_code", "Remove the unreachable code."},
    {"dead_code_on_catch_subtype", "Remove the unreachable code."},
    {"avoid_print", "Replace print() with debugPrint() (or a logger) — print is stripped/forbidden in release."},
    {"unused_field", "Remove it, or use it. Dead declarations should not be committed."},
    {"unused_element", "Remove it, or use it. Dead declarations should not be committed."},
    {"unused_local_variable", "Remove it, or use it. Dead declarations should not be committed."},
    {"unused_import", "Remove the unused import line."},
    {"missing_return", "A non-void/non-nullable function must return a value on EVERY path."},
    {"body_might_complete_normally", "A non-void/non-nullable function must return a value on EVERY path."},
    {"undefined_class", "That symbol doesn't exist on the type. Check spelling, the correct import, and the package VERSION — APIs differ across versions (consult the version-pinned docs)."},
    {"undefined_method", "That symbol doesn't exist on the type. Check spelling, the correct import, and the package VERSION — APIs differ across versions (consult the version-pinned docs)."},
    {"undefined_getter", "That symbol doesn't exist on the type. Check spelling, the correct import, and the package VERSION — APIs differ across versions (consult the version-pinned docs)."},
    {"undefined_setter", "That symbol doesn't exist on the type. Check spelling, the correct import, and the package VERSION — APIs differ across versions (consult the version-pinned docs)."},
    {"undefined_function", "That symbol doesn't exist on the type. Check spelling, the correct import, and the package VERSION — APIs differ across versions (consult the version-pinned docs)."},
    {"undefined_identifier", "That symbol doesn't exist on the type. Check spelling, the correct import, and the package VERSION — APIs differ across versions (consult the version-pinned docs)."},
    {"camel_case_types", "Use UpperCamelCase for class/type names."},
    {"must_be_immutable", "A StatelessWidget must hold only final fields. Move mutable state into a StatefulWidget's State, or make the fields final."},
    {"uri_does_not_exist", "The import target doesn't exist. Either the path is wrong, the package is missing from pubspec.yaml (add it + flutter_pub_get), or a codegen file isn't generated yet (run build_runner)."},
    {"uri_has_not_been_generated", "The import target doesn't exist. Either the path is wrong, the package is missing from pubspec.yaml (add it + flutter_pub_get), or a codegen file isn't generated yet (run build_runner)."},
    {"invalid_assignment", "Type mismatch — fix the value's type or the declared type so they agree."},
    {"return_of_invalid_type", "Type mismatch — fix the value's type or the declared type so they agree."},
    {"argument_type_not_assignable", "Type mismatch — fix the value's type or the declared type so they agree."},
    {"annotate_overrides", "Add `@override` above the method."},
    {"prefer_final_fields", "Make it `final` — it is never reassigned."},
    {"prefer_final_locals", "Make it `final` — it is never reassigned."},
    {"prefer_final_in_for_each", "Make it `final` — it is never reassigned."},
    {"deprecated_member_use", "This API is deprecated. Migrate to the recommended replacement (check the docs for the exact version)."},
    {"deprecated_member_use_from_same_package", "This API is deprecated. Migrate to the recommended replacement (check the docs for the exact version)."},
    {"missing_required_param", "Provide the required argument(s) the constructor/function declares."},
    {"missing_required_argument", "Provide the required argument(s) the constructor/function declares."},
    {"sized_box_for_whitespace", "Use `SizedBox` (not `Container`) for fixed whitespace."},
    {"prefer_const_constructors", "Add `const` to the constructor/literal."},
    {"prefer_const_declarations", "Add `const` to the constructor/literal."},
    {"prefer_const_constructors_in_immutables", "Add `const` to the constructor/literal."},
    {"prefer_const_literals_to_create_immutables", "Add `const` to the constructor/literal."},
    {"constant_identifier_names", "Use lowerCamelCase (or SCREAMING_CAPS only if your style allows) for constants."},
    {"unnecessary_null_comparison", "The value is already non-null here — remove the redundant null check / `!`."},
    {"unnecessary_non_null_assertion", "The value is already non-null here — remove the redundant null check / `!`."},
    {"always_declare_return_types", "Add an explicit return type to the function."},
    {"avoid_unnecessary_containers", "Remove the redundant Container; return the child directly."},
    {"non_constant_identifier_names", "Use lowerCamelCase for variable/function names."},
    {"depend_on_referenced_packages", "This package is imported but not declared. Add it to pubspec.yaml dependencies, then run flutter_pub_get."},
    {"use_key_in_widget_constructors", "Add `const MyWidget({super.key});` so the widget takes a Key."},
    {"avoid_web_libraries_in_flutter", "Don't import dart:html in Flutter app code; use a cross-platform package."},
    {"use_build_context_synchronously", "After an `await`, the BuildContext may be stale. Guard with `if (!context.mounted) return;` before using it."},
    {"library_private_types_in_public_api", "Return the public `State<MyWidget>` type from createState(), not the private `_MyWidgetState`."},
    {"prefer_typing_uninitialized_variables", "Give the variable an explicit type."},
  };
  return table;
}

bool contains(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

// Keeps empty pieces and always returns at least one. "a • b" gives two parts, "" gives one empty
// part, and "a •  • b" gives a middle part that is empty.
std::vector<std::string_view> split_on(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  for (;;) {
    const auto at = s.find(sep, pos);
    if (at == std::string_view::npos) {
      parts.push_back(s.substr(pos));
      return parts;
    }
    parts.push_back(s.substr(pos, at - pos));
    pos = at + sep.size();
  }
}

// Unsigned decimal the way a strict parser reads it: an optional "+", then digits only.
template <class T>
std::optional<T> parse_unsigned(std::string_view s) {
  // Only one leading "+" is dropped. A second sign is refused, so "++5" and "+-5" give none.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
  T v{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A partial read or an overflow gives none: "12a" stops early, and a value too large for T
  // reports an error.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The leading run of ASCII digits of s, read as a 64-bit count.
std::optional<std::uint64_t> leading_count(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  if (n == 0) return std::nullopt;
  return parse_unsigned<std::uint64_t>(s.substr(0, n));
}

// The failed count of a reporter counter that starts with the passed digits: "3 ~1 -2: …" gives 2.
std::optional<std::uint64_t> failed_in_counter(std::string_view counter) {
  // Trace of "3 ~1 -2: t": the passed digits "3" are skipped, then " ~" and its digits "1",
  // leaving " -2: t", so leading_count reads 2. For "3: returns -1", ": returns" does not start
  // with " -", so the result is none.
  auto skip_digits = [&] {
    while (!counter.empty() && counter.front() >= '0' && counter.front() <= '9') counter.remove_prefix(1);
  };
  skip_digits();
  if (counter.starts_with(" ~")) {
    counter.remove_prefix(2);
    skip_digits();
  }
  if (!counter.starts_with(" -")) return std::nullopt;
  return leading_count(counter.substr(2));
}

// An output with no exit code that can be read counts as exit code 0.
std::int32_t exit_code_of(std::string_view output) { return read_exit_code(output).value_or(0); }

std::string issue_line(const AnalyzeIssue& i) {
  // A line of 0 means no position was parsed, so only the file is shown.
  std::string location = i.line != 0 ? fmt::format("{}:{}:{}", i.file, i.line, i.column) : i.file;
  std::string out = fmt::format("  • {} — {}", location, i.message);
  if (!i.code.empty()) out += fmt::format(" [{}]", i.code);
  // The hint comes from the code when the table knows it, and otherwise from the message.
  if (auto hint = lint_hint(i.code, i.message)) out += fmt::format("\n     ↳ fix: {}", *hint);
  out += "\n";
  return out;
}

}  // namespace

AnalyzeReport parse_flutter_analyze(std::string_view output) {
  AnalyzeReport r;
  for (auto raw : split_lines(output)) {
    const auto parts = split_on(trim_white_space(raw), " • ");
    // An issue line reads "severity • message • location[ • code]". Progress lines and headers
    // split into fewer parts and are skipped.
    if (parts.size() < 3) continue;
    const std::string sev = platform::to_lower(trim_white_space(parts[0]));
    IssueSeverity severity;
    if (sev == "error") {
      severity = IssueSeverity::Error;
    } else if (sev == "warning") {
      severity = IssueSeverity::Warning;
    } else if (sev == "info" || sev == "hint" || sev == "lint") {
      severity = IssueSeverity::Info;
    } else {
      // An unknown severity word means the line is no issue line, so it is neither counted nor
      // listed.
      continue;
    }
    AnalyzeIssue issue;
    issue.severity = severity;
    issue.message = std::string(trim_white_space(parts[1]));
    const std::string_view location = trim_white_space(parts[2]);
    // Split from the right into at most three pieces: the file may hold ":" itself (a drive letter).
    const auto last = location.rfind(':');
    // The last == 0 test keeps last - 1 from wrapping around to npos. For "C:\a\b.dart:12:5", last
    // sits before 5 and mid before 12, so the file is "C:\a\b.dart". For "a.dart" or "a:12", mid
    // is npos and the whole location becomes the file.
    const auto mid = last == std::string_view::npos || last == 0 ? std::string_view::npos : location.rfind(':', last - 1);
    if (last != std::string_view::npos && mid != std::string_view::npos) {
      issue.file = std::string(trim_white_space(location.substr(0, mid)));
      // A line or column that does not parse becomes 0, which issue_line shows as a file with no
      // position.
      issue.line = parse_unsigned<std::uint32_t>(trim_white_space(location.substr(mid + 1, last - mid - 1))).value_or(0);
      issue.column = parse_unsigned<std::uint32_t>(trim_white_space(location.substr(last + 1))).value_or(0);
    } else {
      issue.file = std::string(location);
    }
    // The code is an optional fourth part; without it, the issue gets no code and the hint comes
    // from the message alone.
    if (parts.size() > 3) issue.code = std::string(trim_white_space(parts[3]));
    switch (severity) {
      case IssueSeverity::Error: ++r.errors; break;
      case IssueSeverity::Warning: ++r.warnings; break;
      case IssueSeverity::Info: ++r.infos; break;
    }
    r.issues.push_back(std::move(issue));
  }
  return r;
}

// The table lookup comes first. An empty or unknown code falls through to message phrases, tested
// in order with the first match winning; a message such as "expected int but got String" gives the
// syntax/type hint.
std::optional<std::string_view> lint_hint(std::string_view code, std::string_view message) {
  const auto c = trim_white_space(code);
  if (!c.empty()) {
    const auto& table = lint_hints();
    if (auto it = table.find(c); it != table.end()) return it->second;
  }
  const std::string m = platform::to_lower(message);
  if (contains(m, "isn't a function") || contains(m, "not a function"))
    return "You're calling a value that isn't callable — check the symbol's actual type.";
  if (contains(m, "null safety") || (contains(m, "nullable") && contains(m, "non-nullable")))
    return "Null-safety mismatch — add a null check, a default, or make the type nullable (`?`).";
  if (contains(m, "expected") && contains(m, "but got"))
    return "Syntax/type expectation failed — re-read the surrounding lines for a missing token or wrong type.";
  return std::nullopt;
}

std::string summarize_flutter_analyze(const AnalyzeReport& report, std::string_view output) {
  // With no counted issues, the text itself decides. Exit code 1, or "error" without "no issues
  // found" (say, "Error: could not find package"), leads to failed_run_summary instead of a clean
  // report.
  if (report.errors == 0 && report.warnings == 0 && report.infos == 0) {
    const auto code = exit_code_of(output);
    const std::string lower = platform::to_lower(output);
    const bool announced_clean = contains(lower, "no issues found");
    // No diagnostics but a failing run (the analyzer never got to report) is no clean result.
    if (code != 0 || (!announced_clean && contains(lower, "error")))
      return failed_run_summary("flutter analyze", output, code);
    return "flutter analyze: ✓ no issues found.";
  }
  std::string out = fmt::format("flutter analyze: {} error(s), {} warning(s), {} info(s).\n", report.errors,
                                report.warnings, report.infos);
  // Each severity lists at most `limit` issues: n++ == limit breaks once that many are printed.
  // The header counts still include every issue.
  auto list = [&](IssueSeverity sev, std::size_t limit) {
    std::size_t n = 0;
    for (const auto& i : report.issues) {
      if (i.severity != sev) continue;
      if (n++ == limit) break;
      out += issue_line(i);
    }
  };
  if (report.errors) {
    out += "\nFIX THESE FIRST — the project will not compile/run with errors:\n";
    list(IssueSeverity::Error, 40);
  }
  if (report.warnings) {
    out += "\nWarnings:\n";
    list(IssueSeverity::Warning, 25);
  }
  if (report.infos) {
    out += fmt::format("\nLints/info ({} total, showing up to 15):\n", report.infos);
    list(IssueSeverity::Info, 15);
  }
  // This closing advice is added whenever at least one issue was counted, whatever its severity.
  out += "\nResolve ALL errors (and ideally warnings) before finishing. Re-run flutter_analyze to confirm 0 errors.";
  return out;
}

std::string summarize_pub_get(std::string_view output) {
  const std::string l = platform::to_lower(output);
  // A version conflict is reported before any success phrase is checked, since such output can
  // also mention dependencies being fetched.
  if (contains(l, "version solving failed") || (contains(l, "because") && contains(l, "depends on"))) {
    std::string out = "flutter pub get: ✗ DEPENDENCY CONFLICT (version solving failed).\n";
    int n = 0;
    for (auto line : split_lines(output)) {
      // At most 12 lines that explain the conflict are quoted; other lines are left out.
      if (n == 12) break;
      const std::string ll = platform::to_lower(line);
      if (contains(ll, "because") || contains(ll, "depends on") || contains(ll, "incompatible") ||
          contains(ll, "requires")) {
        out += fmt::format("  {}\n", trim_white_space(line));
        ++n;
      }
    }
    out += "\nResolve by adjusting version constraints in pubspec.yaml (loosen/align the conflicting bounds), then "
           "re-run flutter_pub_get.";
    return out;
  }
  const auto code = exit_code_of(output);
  // A success phrase still fails when the exit code is non-zero, which guards against the phrase
  // showing up in output from a run that did not succeed.
  if (contains(l, "got dependencies") || contains(l, "exit code 0")) {
    if (code != 0) return failed_run_summary("flutter pub get", output, code);
    return "flutter pub get: ✓ dependencies resolved.";
  }
  if (contains(l, "error")) {
    constexpr std::size_t kTail = 1500;
    if (output.size() <= kTail) return fmt::format("flutter pub get reported a problem:\n{}", output);
    std::size_t start = output.size() - kTail;
    while (start < output.size() && (static_cast<unsigned char>(output[start]) & 0xC0) == 0x80) ++start;
    return fmt::format("flutter pub get reported a problem:\n…\n{}", output.substr(start));
  }
  // With no phrase recognised, the exit code alone decides between failure and "done".
  if (code != 0) return failed_run_summary("flutter pub get", output, code);
  return "flutter pub get: ✓ done.";
}

std::string summarize_flutter_test(std::string_view output) {
  std::vector<std::string_view> failures;
  std::uint64_t passed = 0, failed = 0;
  for (auto raw : split_lines(output)) {
    const std::string_view t = trim_white_space(raw);
    // Failure lines are collected up to 30, though at most 20 are printed below. They are matched
    // on the "[E]" marker, a leading "✖", or " failed]".
    if (!t.empty() && failures.size() < 30) {
      const std::string lower = platform::to_lower(t);
      if (contains(lower, "[e]") || t.starts_with("✖") || contains(lower, " failed]")) failures.push_back(t);
    }
    // The first "+" on the line is taken. In "00:02 +3 ~1 -2: t", leading_count("3 ~1 -2: t")
    // gives 3 passed and the counter gives 2 failed. A "+" without digits after it, as in "a + b",
    // is skipped.
    const auto plus = t.find('+');
    if (plus == std::string_view::npos) continue;
    const auto p = leading_count(t.substr(plus + 1));
    if (!p) continue;
    // Every counter line overwrites both counts, so the last counter in the output is the one that
    // counts.
    passed = *p;
    // The failed count belongs to the same counter ("+3 ~1 -2: "), never to the text after it: a test
    // named "returns -1" must not read as a failure. A counter without one has no failures yet.
    failed = failed_in_counter(t.substr(plus + 1)).value_or(0);
  }
  // Failures come from the counter alone. The list of failure lines may be empty even when the
  // count is not.
  if (failed != 0) {
    std::string out = fmt::format("flutter test: {} passed, {} FAILED.\n", passed, failed);
    for (std::size_t i = 0; i < failures.size() && i < 20; ++i) out += fmt::format("  • {}\n", failures[i]);
    out += "\nOpen the failing test(s), read the expectation vs. actual, and fix the code (not the test, unless the "
           "test is wrong).";
    return out;
  }
  const auto code = exit_code_of(output);
  // No failed tests but a non-zero exit, as when compilation stops before any test runs, is
  // reported as a failed run.
  if (code != 0) return failed_run_summary("flutter test", output, code);
  return fmt::format("flutter test: ✓ all {} test(s) passed.", passed);
}

std::string failed_run_summary(std::string_view tool, std::string_view output, std::int32_t exit_code) {
  constexpr std::size_t kLastLines = 20;
  std::string_view body = output;
  // The output is cut at the exit line, so only the tool's own lines are shown.
  if (const auto at = exit_line_start(body); at != std::string_view::npos) body = body.substr(0, at);
  auto lines = split_lines(trim_end_white_space(body));
  // Only the last 20 lines are kept. When there are no lines, from equals the size and "(no
  // output)" stands in their place.
  const std::size_t from = lines.size() > kLastLines ? lines.size() - kLastLines : 0;
  std::string out = fmt::format("{}: ✗ did not succeed (exit code {}).\nLast lines of output:\n", tool, exit_code);
  if (from == lines.size()) out += "(no output)";
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (i != from) out += "\n";
    out += lines[i];
  }
  return out;
}

}  // namespace zorv::flutter
