/*
 * Runs each tool a worker task can call and describes each call for events. Every run builds a
 * ToolRun over the task and call, resolves model paths against the project, does the file, search
 * or shell work, and after anything that may change files starts a background project-map build.
 * The summary functions build event text from the parameters as written, never from expanded ones.
 * One table ties each tool's name, flags, summary and run together; lookups and the prompt's tool
 * list both read it.
 */
#include "worker/tools.h"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>

#include "base/text.h"
#include "base/utf8.h"
#include "files/containment.h"
#include "files/file_lock.h"
#include "flutter/diagnosis.h"
#include "flutter/summaries.h"
#include "projectmap/background.h"
#include "vault/placeholders.h"
#include "worker/command_runner.h"
#include "worker/file_tools.h"
#include "worker/tool_output.h"

namespace zorv::worker {

namespace fs = std::filesystem;

namespace {

// More than the model is given of a tool's output: numbering only lengthens the text, so the output's
// first kModelOutputLimit bytes come from these alone.
constexpr std::size_t kReadFileKept = 4 * kModelOutputLimit;
// The read cap must exceed what the model is shown, and the model limit must exceed the event
// limit; breaking either order fails the build.
static_assert(kReadFileKept > kModelOutputLimit && kModelOutputLimit > kEventOutputLimit);

// "flutter {sub}", with the path as one quoted argument so the interpreter reads nothing in it.
std::string flutter_command_line(std::string_view sub, std::string_view path) {
  std::string line = fmt::format("flutter {}", sub);
  // An empty path adds no argument, so "pub get" stays bare; "analyze" with "lib" becomes "flutter
  // analyze" followed by the quoted path.
  if (!path.empty()) line += " " + quote_for_posix_shell(path);
  return line;
}

// One call being run: its task, its parameters and the services they reach.
struct ToolRun {
  // Only references: a ToolRun lives inside one run function and must not outlive the task or call
  // it views.
  const ToolTask& task;
  const ToolCall& call;

  const std::string& project() const { return task.project_path; }
  std::string param(std::string_view key) const { return tool_param(call, key); }
  // Each vault value filled in is recorded in the task's redaction set, which is what lets results
  // and events show the placeholder again.
  std::string expand(std::string_view text) const {
    return vault::expand_vault_placeholders(task.services.state, task.services.vault, project(), text,
                                            &task.redactions);
  }
  // Path errors from resolve_model_path are passed back unchanged to the model as the tool's
  // error.
  Result<fs::path> resolve(std::string_view path) const { return files::resolve_model_path(project(), path); }
  // The `path` parameter as a folder; none or empty is the project itself.
  Result<fs::path> resolve_folder() const {
    const std::string path = param("path");
    return resolve(path.empty() ? "." : path);
  }
  void refresh_project_map() const {
    projectmap::spawn_project_map_build(task.services.runtime, task.services.map_builds, project());
  }

  // to_run is the text executed (placeholders filled) and to_show the text displayed; the task's
  // cancel flag goes with it so a cancel stops the command.
  Result<std::string> run_command(std::string_view to_run, std::string_view to_show, bool foreground_only) const {
    RunCommandOptions options;
    options.cancel = task.flags.cancel;
    options.foreground_only = foreground_only;
    return run_shell_command(project(), to_run, to_show, options);
  }
  Result<std::string> run_flutter(std::string_view sub, std::string_view path) const {
    const std::string line = flutter_command_line(sub, path);
    // Flutter lines carry no placeholders, so the same text is run and shown, and these never go
    // to the background.
    return run_command(line, line, true);
  }
};

// ---- runs ----

Result<std::string> read_file(const ToolTask& task, const ToolCall& call) {
  const ToolRun r{task, call};
  // Every run function returns the first error it meets without doing any later step.
  auto path = r.resolve(r.param("path"));
  if (!path) return std::unexpected(path.error());
  // Only the output's start reaches anyone, so a huge file is not held in memory whole.
  auto text = read_file_head(*path, kReadFileKept);
  if (!text) return std::unexpected(text.error());
  // Numbering happens after the head cut, on at most kReadFileKept bytes.
  return number_lines(*text);
}

Result<std::string> write_to_file(const ToolTask& task, const ToolCall& call) {
  const ToolRun r{task, call};
  const std::string path_param = r.param("path");
  auto path = r.resolve(path_param);
  if (!path) return std::unexpected(path.error());
  // Missing folders are created inside the project before the lock is taken.
  if (auto made = files::create_parent_folders(r.project(), *path); !made) return std::unexpected(made.error());
  // The lock is held until return, covering the write and nothing after it but the map refresh and
  // message.
  const files::FileLock lock(*path);
  // Only the content is expanded; the path stays as the model wrote it.
  if (auto w = write_file_text(*path, r.expand(tool_param_str(call, "content"))); !w) return std::unexpected(w.error());
  r.refresh_project_map();
  // The message names the path as given, not the resolved one.
  return fmt::format("The file {} was written successfully.", path_param);
}

Result<std::string> replace_in_file(const ToolTask& task, const ToolCall& call) {
  const ToolRun r{task, call};
  const std::string path_param = r.param("path");
  auto path = r.resolve(path_param);
  if (!path) return std::unexpected(path.error());
  // Another task (or the editor's save) patching the same file waits, then patches this one's result.
  const files::FileLock lock(*path);
  auto old_text = read_file_text(*path);
  if (!old_text) return std::unexpected(old_text.error());
  // Placeholders never span a line break, so filling them in line by line equals filling in the
  // whole diff, while a failed match still quotes the block as the model wrote it.
  auto patched = apply_search_replace(*old_text, tool_param_str(call, "diff"),
                                      [&r](std::string_view line) { return r.expand(line); });
  // A diff that fails to apply leaves the file untouched and writes nothing.
  if (!patched) return std::unexpected(patched.error());
  if (auto w = write_file_text(*path, *patched); !w) return std::unexpected(w.error());
  r.refresh_project_map();
  return fmt::format("The file {} was updated successfully.", path_param);
}

Result<std::string> list_files(const ToolTask& task, const ToolCall& call) {
  const ToolRun r{task, call};
  auto folder = r.resolve_folder();
  if (!folder) return std::unexpected(folder.error());
  // Only the exact string "true" lists recursively; any other value, or none, lists one level.
  return join_listing(list_project_files(r.project(), *folder, r.param("recursive") == "true"));
}

Result<std::string> search_files(const ToolTask& task, const ToolCall& call) {
  const ToolRun r{task, call};
  auto folder = r.resolve_folder();
  if (!folder) return std::unexpected(folder.error());
  const SearchPattern pattern = parse_search_pattern(tool_param_str(call, "regex"));
  return join_search_results(
      search_project_files(r.project(), *folder, pattern, tool_param_str(call, "file_pattern")));
}

Result<std::string> execute_command(const ToolTask& task, const ToolCall& call) {
  const ToolRun r{task, call};
  const std::string_view command = tool_param_str(call, "command");
  // A blank or whitespace-only command is refused before any process starts.
  if (trim_white_space(command).empty()) return fail("empty command");
  // Not foreground-only, so a command may be left running in the background.
  auto out = r.run_command(r.expand(command), command, false);
  // A failed command triggers no map refresh.
  if (!out) return out;
  // A command may have made or moved files (a generator, a formatter): the map follows as after a write.
  r.refresh_project_map();
  return flutter::prepend_flutter_diagnosis(*out);
}

Result<std::string> flutter_analyze(const ToolTask& task, const ToolCall& call) {
  auto out = ToolRun{task, call}.run_flutter("analyze", tool_param_str(call, "path"));
  if (!out) return out;
  // The summary gets both the parsed findings and the raw output.
  return flutter::summarize_flutter_analyze(flutter::parse_flutter_analyze(*out), *out);
}

Result<std::string> flutter_pub_get(const ToolTask& task, const ToolCall& call) {
  const ToolRun r{task, call};
  auto out = r.run_flutter("pub get", "");
  if (!out) return out;
  // A successful pub get may change dependency files, so the map is rebuilt as after a write.
  r.refresh_project_map();
  return flutter::summarize_pub_get(*out);
}

Result<std::string> flutter_test(const ToolTask& task, const ToolCall& call) {
  auto out = ToolRun{task, call}.run_flutter("test", tool_param_str(call, "path"));
  if (!out) return out;
  return flutter::summarize_flutter_test(*out);
}

// ---- event texts ----

ToolEventText path_summary(const ToolCall& call) { return {tool_param(call, "path"), std::nullopt}; }

// The diff goes to the event unexpanded, as detail beside the path.
ToolEventText replace_summary(const ToolCall& call) { return {tool_param(call, "path"), tool_param(call, "diff")}; }

ToolEventText write_summary(const ToolCall& call) {
  const std::string_view content = tool_param_str(call, "content");
  // Summary like "lib/a.dart (12 lines)", with the full unexpanded content as detail.
  return {fmt::format("{} ({} lines)", tool_param(call, "path"), count_lines(content)), std::string(content)};
}

ToolEventText list_summary(const ToolCall& call) {
  const std::string path = tool_param(call, "path");
  // An empty path is shown as ".", matching resolve_folder's default.
  return {path.empty() ? "." : path, std::nullopt};
}

ToolEventText search_summary(const ToolCall& call) {
  return {fmt::format("{} in {}", tool_param(call, "regex"), tool_param(call, "path")), std::nullopt};
}

ToolEventText command_summary(const ToolCall& call) { return {tool_param(call, "command"), std::nullopt}; }

ToolEventText analyze_summary(const ToolCall&) { return {"flutter analyze", std::nullopt}; }

ToolEventText pub_get_summary(const ToolCall&) { return {"flutter pub get", std::nullopt}; }

ToolEventText test_summary(const ToolCall& call) {
  const std::string path = tool_param(call, "path");
  // "flutter test" alone, or e.g. "flutter test test/widget_test.dart".
  return {path.empty() ? std::string("flutter test") : "flutter test " + path, std::nullopt};
}

// Flags are needs_approval, read_only, command_output: the three writing or executing tools need
// approval, the read, list and search tools count as read-only, only execute_command is cleaned as
// terminal output, and the flutter tools set none. Row order is the prompt's tool order.
constexpr AgentTool kWorkerTools[] = {
    {"read_file", false, true, false, path_summary, read_file},
    {"write_to_file", true, false, false, write_summary, write_to_file},
    {"replace_in_file", true, false, false, replace_summary, replace_in_file},
    {"list_files", false, true, false, list_summary, list_files},
    {"search_files", false, true, false, search_summary, search_files},
    {"execute_command", true, false, true, command_summary, execute_command},
    {"flutter_analyze", false, false, false, analyze_summary, flutter_analyze},
    {"flutter_pub_get", false, false, false, pub_get_summary, flutter_pub_get},
    {"flutter_test", false, false, false, test_summary, flutter_test},
};

}  // namespace

// The span views the static table, so it stays valid for the program's life.
std::span<const AgentTool> worker_tools() { return kWorkerTools; }

const AgentTool* find_worker_tool(std::string_view name) {
  const auto it = std::find_if(std::begin(kWorkerTools), std::end(kWorkerTools),
                               [&](const AgentTool& t) { return t.name == name; });
  // Linear search by exact name; an unknown name gives nullptr, never a throw.
  return it == std::end(kWorkerTools) ? nullptr : it;
}

}  // namespace zorv::worker
