#include "worker/executor.h"

#include <filesystem>
#include <fmt/format.h>
#include <system_error>

#include "app/context.h"
#include "files/containment.h"
#include "flutter/diagnosis.h"
#include "flutter/summaries.h"
#include "platform/unicode.h"
#include "base/text.h"
#include "base/utf8.h"
#include "projectmap/background.h"
#include "vault/placeholders.h"
#include "worker/command_runner.h"
#include "worker/events.h"
#include "worker/file_tools.h"
#include "worker/output_cleaner.h"
#include "worker/runtime.h"
#include "worker/tool_output.h"

namespace zorv::worker {

namespace fs = std::filesystem;

ToolEventText tool_event_summary(const ToolCall& call) {
  const std::string& n = call.name;
  auto p = [&](std::string_view key) { return tool_param(call, key); };
  if (n == "read_file" || n == "replace_in_file") {
    ToolEventText t{p("path"), std::nullopt};
    if (n == "replace_in_file") t.detail = p("diff");
    return t;
  }
  if (n == "write_to_file") {
    const std::string_view content = tool_param_str(call, "content");
    return {fmt::format("{} ({} lines)", p("path"), count_lines(content)), std::string(content)};
  }
  if (n == "list_files") {
    const std::string path = p("path");
    return {path.empty() ? "." : path, std::nullopt};
  }
  if (n == "search_files") return {fmt::format("{} in {}", p("regex"), p("path")), std::nullopt};
  if (n == "execute_command") return {p("command"), std::nullopt};
  if (n == "flutter_analyze") return {"flutter analyze", std::nullopt};
  if (n == "flutter_pub_get") return {"flutter pub get", std::nullopt};
  if (n == "flutter_test") {
    const std::string path = p("path");
    return {path.empty() ? std::string("flutter test") : "flutter test " + path, std::nullopt};
  }
  return {};
}

bool tool_needs_approval(std::string_view tool_name) {
  return tool_name == "write_to_file" || tool_name == "replace_in_file" || tool_name == "execute_command";
}

namespace {

// The events of one call share everything but status and output.
struct CallEvents {
  AppContext& ctx;
  const std::string& task_id;
  std::uint64_t call_id;
  const std::string& name;
  ToolEventText text;

  void emit(ToolStatus status, std::optional<std::string> output = std::nullopt) const {
    emit_worker_event(ctx, task_id, ToolEvent{call_id, name, text.summary, text.detail, status, std::move(output)});
  }
};

enum class GateResult { Go, Denied, Cancelled };

struct GateDecision {
  GateResult result = GateResult::Go;
  std::string feedback;
};

GateDecision decide(const UserResponse& reply) {
  switch (reply.type) {
    case UserResponse::Type::Approve: return {};
    case UserResponse::Type::Reject:
      if (reply.message == "cancelled") return {GateResult::Cancelled, {}};
      return {GateResult::Denied, reply.message};
    case UserResponse::Type::Answer:
      // Only the first character counts, untrimmed: "No way" denies, " no" goes ahead.
      if (platform::to_lower(reply.text).starts_with('n')) return {GateResult::Denied, reply.text};
      return {};
  }
  return {};
}

// Waits for the user's answer. The cancel flag is not polled: worker_cancel answers the wait itself.
// A cancel that came just before the registration found nothing to answer, but its flag is set by
// then, so it is read once more here.
GateDecision wait_for_approval(const CallEvents& events, const platform::CancelFlag& cancel) {
  ReplyReceiver rx = register_pending_reply(events.ctx.workers, events.task_id);
  if (platform::is_cancelled(cancel)) return {GateResult::Cancelled, {}};
  events.emit(ToolStatus::PendingApproval);
  std::optional<UserResponse> reply;
  if (rx.recv(reply) != platform::RecvStatus::Value || !reply) return {GateResult::Cancelled, {}};
  return decide(*reply);
}

// "flutter {sub}", with the path as one quoted argument so the interpreter reads nothing in it.
std::string flutter_command_line(std::string_view sub, std::string_view path) {
  std::string line = fmt::format("flutter {}", sub);
  if (!path.empty()) line += " " + quote_for_posix_shell(path);
  return line;
}

struct ToolRun {
  AppContext& ctx;
  const ToolCall& call;
  const std::string& project;
  const platform::CancelFlag& cancel;
  vault::RedactionSet& redactions;

  std::string param(std::string_view key) const { return tool_param(call, key); }
  std::string expand(std::string_view text) const {
    return vault::expand_vault_placeholders(ctx.state, ctx.vault, project, text, &redactions);
  }
  Result<fs::path> resolve(std::string_view path) const { return files::resolve_project_path(project, path); }
  void refresh_project_map() const { projectmap::spawn_project_map_build(ctx.runtime, ctx.map_builds, project); }

  Result<std::string> run_command(std::string_view to_run, std::string_view to_show, bool foreground_only) const {
    RunCommandOptions options;
    options.cancel = cancel;
    options.foreground_only = foreground_only;
    return run_shell_command(project, to_run, to_show, options);
  }
  Result<std::string> run_flutter(std::string_view sub, std::string_view path) const {
    const std::string line = flutter_command_line(sub, path);
    return run_command(line, line, true);
  }

  Result<std::string> read_file() const {
    auto path = resolve(param("path"));
    if (!path) return std::unexpected(path.error());
    auto text = read_file_text(*path);
    if (!text) return std::unexpected(text.error());
    return number_lines(*text);
  }

  Result<std::string> write_to_file() const {
    const std::string path_param = param("path");
    auto path = resolve(path_param);
    if (!path) return std::unexpected(path.error());
    std::error_code ec;
    if (path->has_parent_path()) fs::create_directories(path->parent_path(), ec);
    if (ec) return std::unexpected(AppError::io(ec));
    if (auto w = write_file_text(*path, expand(tool_param_str(call, "content"))); !w) return std::unexpected(w.error());
    refresh_project_map();
    return fmt::format("The file {} was written successfully.", path_param);
  }

  Result<std::string> replace_in_file() const {
    const std::string path_param = param("path");
    auto path = resolve(path_param);
    if (!path) return std::unexpected(path.error());
    auto old_text = read_file_text(*path);
    if (!old_text) return std::unexpected(old_text.error());
    // Placeholders never span a line break, so filling them in line by line equals filling in the
    // whole diff, while a failed match still quotes the block as the model wrote it.
    auto patched = apply_search_replace(*old_text, tool_param_str(call, "diff"),
                                        [this](std::string_view line) { return expand(line); });
    if (!patched) return std::unexpected(patched.error());
    if (auto w = write_file_text(*path, *patched); !w) return std::unexpected(w.error());
    refresh_project_map();
    return fmt::format("The file {} was updated successfully.", path_param);
  }

  Result<std::string> list_files() const {
    std::string path_param = param("path");
    if (path_param.empty()) path_param = ".";
    auto folder = resolve(path_param);
    if (!folder) return std::unexpected(folder.error());
    return join_listing(list_project_files(project, *folder, param("recursive") == "true"));
  }

  Result<std::string> search_files() const {
    std::string path_param = param("path");
    if (path_param.empty()) path_param = ".";
    auto folder = resolve(path_param);
    if (!folder) return std::unexpected(folder.error());
    const SearchPattern pattern = parse_search_pattern(tool_param_str(call, "regex"));
    return join_search_results(search_project_files(project, *folder, pattern, tool_param_str(call, "file_pattern")));
  }

  Result<std::string> execute_command() const {
    const std::string_view command = tool_param_str(call, "command");
    if (trim_white_space(command).empty()) return fail("empty command");
    auto out = run_command(expand(command), command, false);
    if (!out) return out;
    return flutter::prepend_flutter_diagnosis(*out);
  }

  Result<std::string> flutter_analyze() const {
    auto out = run_flutter("analyze", tool_param_str(call, "path"));
    if (!out) return out;
    return flutter::summarize_flutter_analyze(flutter::parse_flutter_analyze(*out), *out);
  }

  Result<std::string> flutter_pub_get() const {
    auto out = run_flutter("pub get", "");
    if (!out) return out;
    refresh_project_map();
    return flutter::summarize_pub_get(*out);
  }

  Result<std::string> flutter_test() const {
    auto out = run_flutter("test", tool_param_str(call, "path"));
    if (!out) return out;
    return flutter::summarize_flutter_test(*out);
  }

  Result<std::string> run() const {
    const std::string& n = call.name;
    if (n == "read_file") return read_file();
    if (n == "write_to_file") return write_to_file();
    if (n == "replace_in_file") return replace_in_file();
    if (n == "list_files") return list_files();
    if (n == "search_files") return search_files();
    if (n == "execute_command") return execute_command();
    if (n == "flutter_analyze") return flutter_analyze();
    if (n == "flutter_pub_get") return flutter_pub_get();
    if (n == "flutter_test") return flutter_test();
    return fail(fmt::format("Unknown tool: {}", n));
  }
};

ToolOutcome failed(const CallEvents& events, const std::string& error_text) {
  events.emit(ToolStatus::Error, error_text);
  return {ToolOutcome::Kind::Failed, fmt::format("Error: {}\nGuidance: {}", error_text, error_guidance(error_text))};
}

}  // namespace

ToolOutcome execute_tool(AppContext& ctx, const std::string& task_id, std::uint64_t call_id, const ToolCall& call,
                         const std::string& project_path, const SharedFlag& auto_approve,
                         const platform::CancelFlag& cancel, vault::RedactionSet& redactions) {
  const CallEvents events{ctx, task_id, call_id, call.name, tool_event_summary(call)};

  // A reply cut off inside the content would overwrite the file with a truncated copy, and one cut
  // off inside the path, or before the content began, with nothing at all. An intentionally empty
  // file still comes with its (empty) content element.
  if (call.name == "write_to_file" && (!tool_param_closed(call, "content") || !tool_param_closed(call, "path") ||
                                       !call.params.contains("content")))
    return failed(events, std::string(kCutOffWriteError));

  if (tool_needs_approval(call.name) && !(auto_approve && auto_approve->load())) {
    const GateDecision gate = wait_for_approval(events, cancel);
    if (gate.result == GateResult::Cancelled) return {ToolOutcome::Kind::Cancelled, {}};
    if (gate.result == GateResult::Denied) {
      events.emit(ToolStatus::Rejected);
      return {ToolOutcome::Kind::Denied, gate.feedback};
    }
  }

  events.emit(ToolStatus::Running);
  const ToolRun tool{ctx, call, project_path, cancel, redactions};
  auto out = tool.run();
  if (!out && out.error().is_cancelled()) {
    // The command's process group is gone; close the call's card rather than leave it running.
    events.emit(ToolStatus::Error, std::string("Cancelled"));
    return {ToolOutcome::Kind::Cancelled, {}};
  }
  // A command can echo a value it was given, and a file read back can hold one: no value reaches the
  // model or an event. Redacted before any cut, so a cut never leaves part of a value behind.
  vault::add_visible_vault_values(ctx.state, ctx.vault, project_path, redactions);
  if (!out) return failed(events, redactions.redact(app_error_display(out.error())));
  std::string output = redactions.redact(*out);
  if (call.name == "execute_command") output = clean_command_output(output);
  events.emit(ToolStatus::Done, cut_with_truncated_note(output, kEventOutputLimit));
  return {ToolOutcome::Kind::Completed, cut_with_truncated_note(output, kModelOutputLimit)};
}

}  // namespace zorv::worker
