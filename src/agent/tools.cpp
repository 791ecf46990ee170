#include "agent/tools.h"

#include <algorithm>
#include <initializer_list>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "base/utf8.h"
#include "files/containment.h"
#include "platform/child_env.h"
#include "platform/process.h"
#include "worker/file_tools.h"

namespace zorv::agent {

namespace fs = std::filesystem;

namespace {

struct Param {
  std::string_view name;
  std::string_view description;  // empty: none sent
};

Json tool_schema(std::string_view name, std::string_view description, std::initializer_list<Param> params) {
  Json properties = Json::object();
  Json required = Json::array();
  for (const Param& p : params) {
    Json prop = Json::object();
    prop["type"] = "string";
    if (!p.description.empty()) prop["description"] = p.description;
    properties[std::string(p.name)] = std::move(prop);
    required.push_back(p.name);
  }
  Json parameters = Json::object();
  parameters["type"] = "object";
  parameters["properties"] = std::move(properties);
  parameters["required"] = std::move(required);
  Json function = Json::object();
  function["name"] = name;
  function["description"] = description;
  function["parameters"] = std::move(parameters);
  Json tool = Json::object();
  tool["type"] = "function";
  tool["function"] = std::move(function);
  return tool;
}

Json build_schemas() {
  Json tools = Json::array();
  tools.push_back(tool_schema("read_file", "Read a UTF-8 text file. Path is relative to the project root.",
                              {{"path", "relative file path"}}));
  tools.push_back(tool_schema(
      "write_file",
      "Create or overwrite a UTF-8 text file. Parent dirs are created. Path is relative to the project root.",
      {{"path", ""}, {"content", ""}}));
  tools.push_back(tool_schema(
      "list_dir",
      "List directory entries (name + kind). Path is relative to the project root ('' or '.' for root).",
      {{"path", ""}}));
  tools.push_back(tool_schema("run_command",
                              "Run a shell command in the project root and return stdout+stderr and exit code. Use "
                              "for builds, flutter, adb, git, tests.",
                              {{"command", ""}}));
  return tools;
}

std::unexpected<AppError> escapes() { return fail(std::string(files::kPathEscapesRoot)); }

Result<std::string> read_file(const ToolEnv& env, const AgentToolCall& call) {
  auto path = resolve_in_project(env.project_root, call.arg("path"));
  if (!path) return std::unexpected(path.error());
  return worker::read_file_text(*path);
}

Result<std::string> write_file(const ToolEnv& env, const AgentToolCall& call) {
  auto path = resolve_in_project(env.project_root, call.arg("path"));
  if (!path) return std::unexpected(path.error());
  const std::string content = call.arg("content");
  std::error_code ec;
  if (path->has_parent_path()) fs::create_directories(path->parent_path(), ec);
  if (ec) return fail(AppError::io(ec));
  if (auto w = worker::write_file_text(*path, content); !w) return std::unexpected(w.error());
  return fmt::format("Wrote {} bytes to {}", content.size(), path->string());
}

Result<std::string> list_dir(const ToolEnv& env, const AgentToolCall& call) {
  const std::string given = call.arg("path");
  auto path = resolve_in_project(env.project_root, given.empty() ? std::string_view(".") : std::string_view(given));
  if (!path) return std::unexpected(path.error());
  auto list_failed = [&](const std::error_code& ec) {
    return fail(fmt::format("list {}: {}", path->string(), AppError::io(ec).text));
  };
  std::error_code ec;
  fs::directory_iterator it(*path, ec);
  if (ec) return list_failed(ec);
  std::vector<std::string> lines;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    const bool is_dir = it->is_directory(type_ec);  // follows links
    lines.push_back(fmt::format("{}  {}", is_dir ? "dir " : "file", decode_utf8_lossy(it->path().filename().native())));
  }
  if (ec) return list_failed(ec);
  std::sort(lines.begin(), lines.end());
  return join(lines, "\n");
}

Result<std::string> run_command(const ToolEnv& env, const AgentToolCall& call) {
  const std::string command = call.arg("command");
  if (is_blank(command)) return fail("empty command");
  platform::ProcessSpec spec;
  spec.argv = platform::interpreter_argv(command);
  spec.cwd = env.project_root;
  spec.env = platform::without_program_secrets();
  platform::RunOptions run;
  run.timeout = env.command_timeout;
  run.cancel = env.cancel;
  run.kill_grace = env.kill_grace;
  auto out = platform::run_process(spec, run);
  if (!out) return fail(fmt::format("spawn failed: {}", out.error().text));
  switch (out->ending) {
    case platform::Ending::TimedOut:
      // The process layer has killed the command's whole group and reaped it.
      return fail(AppError::timed_out(fmt::format("command timed out after {}s", kCommandTimeout.count())));
    case platform::Ending::Cancelled: return fail(AppError::cancelled("command cancelled"));
    case platform::Ending::Exited: break;
  }
  // A signal has no exit code; the shell's convention of 128 + signal stands in for it.
  const int code = out->status.exited() ? out->status.code : 128 + out->status.signal;
  return fmt::format("{}{}\n[exit: {}]", out->stdout_text, out->stderr_text, code);
}

}  // namespace

const Json& agent_tool_schemas() {
  static const Json schemas = build_schemas();
  return schemas;
}

std::string truncate_chars_note(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  const std::string_view kept = cut_at_char_boundary(text, max_bytes);
  return fmt::format("{}…\n[truncated {} chars]", kept, text.size() - kept.size());
}

Result<fs::path> resolve_in_project(std::string_view root, std::string_view relative) {
  // A NUL would cut the path short at the system call, so it could name something else.
  if (relative.find('\0') != std::string_view::npos) return escapes();
  const fs::path joined = fs::path(root) / fs::path(relative);

  // Components that do not exist yet are taken as written: a ".." among them could climb anywhere
  // once the folders are created, so it is refused outright.
  fs::path existing = joined;
  std::error_code ec;
  while (!fs::exists(existing, ec)) {
    if (ec) return fail(AppError::io(ec));
    if (existing.filename() == "..") return escapes();
    if (!existing.has_relative_path()) break;
    existing = existing.parent_path();
  }

  const fs::path canonical_root = fs::canonical(fs::path(root), ec);
  if (ec) return fail(AppError::io(ec));
  // Links are followed to their targets, dangling ones too, so a link inside the project that leads
  // outside cannot be written through.
  auto target = files::canonical_candidate(joined);
  if (!target) return std::unexpected(target.error());
  if (!files::is_within(canonical_root, *target)) return escapes();
  return std::move(*target);
}

AgentToolCall AgentToolCall::from_json(const Json& call) {
  AgentToolCall c;
  if (!call.is_object()) return c;
  if (auto it = call.find("id"); it != call.end() && it->is_string()) c.id = it->get<std::string>();
  std::string arguments = "{}";
  if (auto f = call.find("function"); f != call.end() && f->is_object()) {
    if (auto n = f->find("name"); n != f->end() && n->is_string()) c.name = n->get<std::string>();
    if (auto a = f->find("arguments"); a != f->end() && a->is_string()) arguments = a->get<std::string>();
  }
  Json parsed = Json::parse(arguments, nullptr, false);
  c.arguments = parsed.is_discarded() ? Json::object() : std::move(parsed);
  return c;
}

std::string AgentToolCall::arg(std::string_view key) const {
  if (!arguments.is_object()) return {};
  auto it = arguments.find(key);
  if (it == arguments.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

std::string describe_tool_call(const AgentToolCall& call) {
  if (call.name == "read_file" || call.name == "list_dir") return call.arg("path");
  if (call.name == "write_file") return fmt::format("{} ({} chars)", call.arg("path"), call.arg("content").size());
  if (call.name == "run_command") return call.arg("command");
  return call.arguments.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<std::string> run_agent_tool(const ToolEnv& env, const AgentToolCall& call) {
  if (call.name == "read_file") return read_file(env, call);
  if (call.name == "write_file") return write_file(env, call);
  if (call.name == "list_dir") return list_dir(env, call);
  if (call.name == "run_command") return run_command(env, call);
  return fail(fmt::format("unknown tool: {}", call.name));
}

}  // namespace zorv::agent
