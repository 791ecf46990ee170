#pragma once
// Short summaries of flutter analyze, pub get and test output for the model. Each takes the command
// runner's text (output, then the exit line); a run whose summary would report success while its
// exit code is not 0 is reported as failed, with the code and its last lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::flutter {

enum class IssueSeverity { Error, Warning, Info };

struct AnalyzeIssue {
  std::string message;
  std::string file;
  std::string code;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  IssueSeverity severity = IssueSeverity::Info;
};

struct AnalyzeReport {
  std::vector<AnalyzeIssue> issues;
  std::size_t errors = 0;
  std::size_t warnings = 0;
  std::size_t infos = 0;
};

AnalyzeReport parse_flutter_analyze(std::string_view output);
// `output` is the run's text the report was parsed from.
std::string summarize_flutter_analyze(const AnalyzeReport& report, std::string_view output);
// The fix hint of a lint code, else of the message; nothing when neither is known.
std::optional<std::string_view> lint_hint(std::string_view code, std::string_view message);
std::string summarize_pub_get(std::string_view output);
std::string summarize_flutter_test(std::string_view output);

// "{tool}: ✗ did not succeed (exit code {}).", then the last lines of the output.
std::string failed_run_summary(std::string_view tool, std::string_view output, std::int32_t exit_code);

}  // namespace zorv::flutter
