/*
 * Builds the four tool schemas the agent offers and runs one model tool call inside the project
 * root. run_agent_tool picks read_file, write_file, list_dir or run_command by the call's name.
 * Each of these resolves any path through resolve_model_path first and returns failures as errors
 * rather than throwing. AgentToolCall::from_json leaves malformed parts empty and arg reads only
 * string members, so a tool sees empty text for anything missing. Only read_file reports unread
 * bytes, which truncate_chars_note then adds to its count.
 */
#include "agent/tools.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "base/utf8.h"
#include "files/containment.h"
#include "platform/child_env.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "worker/file_tools.h"

namespace zorv::agent {

namespace {

struct Param {
  std::string_view name;
  std::string_view description;  // empty: none sent
};

// Every parameter is typed string and listed as required, so no optional or non-text argument is
// ever offered. An empty description leaves the key out rather than sending it empty.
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

// Called once, through agent_tool_schemas; the order of these push_back calls is the order the
// provider sees the tools.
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

// A few bytes past what the model is shown, so its cut still falls on a character's start.
constexpr std::size_t kReadPastCut = 4;

Result<ToolResult> read_file(const ToolEnv& env, const AgentToolCall& call) {
  auto path = files::resolve_model_path(env.project_root, call.arg("path"));
  if (!path) return std::unexpected(path.error());
  std::size_t size = 0;
  // Asks for at most max(12000, 4000) + 4 = 12004 bytes, while `size` receives the file's whole
  // size.
  auto head = worker::read_file_head(*path, std::max(kModelResultLimit, kEventResultLimit) + kReadPastCut, &size);
  if (!head) return std::unexpected(head.error());
  const std::size_t held = head->size();
  // For a 20000-byte file held to 12004 bytes, unread is 7996; a shorter file gives 0. The min
  // keeps a size smaller than what was held from wrapping round.
  return ToolResult{std::move(*head), size - std::min(size, held)};
}

Result<std::string> write_file(const ToolEnv& env, const AgentToolCall& call) {
  auto path = files::resolve_model_path(env.project_root, call.arg("path"));
  if (!path) return std::unexpected(path.error());
  // Without its text (a reply cut short, a model that forgot it) the write would empty the file.
  const auto given = call.arguments.is_object() ? call.arguments.find("content") : call.arguments.end();
  if (given == call.arguments.end() || !given->is_string())
    return fail(fmt::format("write_file needs the content argument: {} was not changed", call.arg("path")));
  const std::string content = call.arg("content");
  // Parent folders are made only once the content is known to be there, so a rejected call leaves
  // no new folders behind.
  if (auto made = files::create_parent_folders(env.project_root, *path); !made) return std::unexpected(made.error());
  if (auto w = worker::write_file_text(*path, content); !w) return std::unexpected(w.error());
  // The count is the content's bytes, and the path shown is the resolved one, not the model's
  // text.
  return fmt::format("Wrote {} bytes to {}", content.size(), path->string());
}

Result<std::string> list_dir(const ToolEnv& env, const AgentToolCall& call) {
  const std::string given = call.arg("path");
  // An empty path means the root, as the schema tells the model.
  auto path = files::resolve_model_path(env.project_root,
                                         given.empty() ? std::string_view(".") : std::string_view(given));
  if (!path) return std::unexpected(path.error());
  auto entries = platform::list_dir(*path);
  if (!entries) return fail(fmt::format("list {}: {}", path->string(), os_error_text(entries.error().value())));
  std::vector<std::string> lines;
  for (const auto& e : *entries)  // is_dir follows links
    lines.push_back(fmt::format("{}  {}", e.is_dir ? "dir " : "file", decode_utf8_lossy(e.name)));
  // Sorting whole lines puts every "dir " line before every "file" line, since 'd' < 'f', and
  // orders names by bytes within each group.
  std::sort(lines.begin(), lines.end());
  return join(lines, "\n");
}

// Without colour codes, and each line as a progress bar left it (the text after its last carriage
// return): what the terminal showed, not every state it overwrote.
std::string shown_command_output(std::string_view raw) {
  const std::string text = strip_escape_codes(raw);
  std::string out;
  out.reserve(text.size());
  // Each segment up to a newline is reduced to its final terminal state. A tail with no newline is
  // handled the same and ends the loop. For "a\n", pos reaches the end after the newline, so no
  // empty tail is added.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t nl = text.find('\n', pos);
    out += terminal_line_state(std::string_view(text).substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    if (nl == std::string::npos) break;
    out += '\n';
    pos = nl + 1;
  }
  return out;
}

Result<std::string> run_command(const ToolEnv& env, const AgentToolCall& call) {
  const std::string command = call.arg("command");
  if (is_blank(command)) return fail("empty command");
  platform::ProcessSpec spec;
  // The command text goes to the platform's interpreter, runs in the project root with the
  // unattended environment, and is spawned in its own new session.
  spec.argv = platform::interpreter_argv(command);
  spec.cwd = env.project_root;
  spec.env = platform::unattended_command_env();
  spec.owned = true;
  // No controlling terminal, and no editor that waits: a prompt fails at once rather than at the time-out.
  spec.new_session = true;
  platform::RunOptions run;
  // Time-out, cancel flag and kill grace all come from the ToolEnv, which is how tests shorten
  // them.
  run.timeout = env.command_timeout;
  run.cancel = env.cancel;
  run.kill_grace = env.kill_grace;
  auto out = platform::run_process(spec, run);
  if (!out) return fail(fmt::format("spawn failed: {}", out.error().text));
  // Only a normal exit yields text. A time-out or a cancel becomes an error of its own kind, so
  // the caller can tell a user's cancel from a failed command.
  switch (out->ending) {
    case platform::Ending::TimedOut:
      // The process layer has killed the command's whole group and reaped it.
      return fail(AppError::timed_out(fmt::format("command timed out after {}s", kCommandTimeout.count())));
    case platform::Ending::Cancelled: return fail(AppError::cancelled("command cancelled"));
    case platform::Ending::Exited: break;
  }
  // A signal has no exit code; the shell's convention of 128 + signal stands in for it.
  const int code = out->status.exited() ? out->status.code : 128 + out->status.signal;
  // All of stdout comes before all of stderr, not interleaved as they were written.
  return fmt::format("{}\n[exit: {}]", shown_command_output(out->stdout_text + out->stderr_text), code);
}

}  // namespace

const Json& agent_tool_schemas() {
  // A function-local static is initialised once, on first use, even with concurrent callers, as
  // the language guarantees.
  static const Json schemas = build_schemas();
  return schemas;
}

std::string truncate_chars_note(std::string_view text, std::size_t max_bytes, std::size_t unread) {
  // With max 12000 and a 12004-byte head that has 7996 bytes unread, at most 12000 bytes are kept.
  // If exactly 12000 are kept, the note reports 4 + 7996 = 8000.
  if (text.size() <= max_bytes && unread == 0) return std::string(text);
  const std::string_view kept = cut_at_char_boundary(text, max_bytes);
  return fmt::format("{}…\n[truncated {} chars]", kept, text.size() - kept.size() + unread);
}

AgentToolCall AgentToolCall::from_json(const Json& call) {
  AgentToolCall c;
  // A call that is not an object yields an empty id, an empty name and empty-object arguments.
  if (!call.is_object()) return c;
  if (auto it = call.find("id"); it != call.end() && it->is_string()) c.id = it->get<std::string>();
  // Defaults to the text {}, so a missing function or arguments field parses to an empty object.
  std::string arguments = "{}";
  if (auto f = call.find("function"); f != call.end() && f->is_object()) {
    if (auto n = f->find("name"); n != f->end() && n->is_string()) c.name = n->get<std::string>();
    if (auto a = f->find("arguments"); a != f->end() && a->is_string()) arguments = a->get<std::string>();
  }
  // With exceptions off, bad JSON parses to a discarded value, which becomes an empty object.
  // Valid JSON that is not an object is kept, and arg then reads every key of it as empty.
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
  // write_file shows the content's size in bytes, not its text. An unknown tool falls through to
  // compact JSON, with invalid UTF-8 replaced instead of throwing.
  if (call.name == "write_file") return fmt::format("{} ({} chars)", call.arg("path"), call.arg("content").size());
  if (call.name == "run_command") return call.arg("command");
  return call.arguments.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<ToolResult> run_agent_tool(const ToolEnv& env, const AgentToolCall& call) {
  // Wraps tools that hold their whole result, leaving unread at 0.
  const auto whole = [](Result<std::string> text) -> Result<ToolResult> {
    if (!text) return std::unexpected(text.error());
    return ToolResult{std::move(*text)};
  };
  if (call.name == "read_file") return read_file(env, call);
  if (call.name == "write_file") return whole(write_file(env, call));
  if (call.name == "list_dir") return whole(list_dir(env, call));
  if (call.name == "run_command") return whole(run_command(env, call));
  // An unknown name is an ordinary error the model reads, not an exception.
  return fail(fmt::format("unknown tool: {}", call.name));
}

}  // namespace zorv::agent
