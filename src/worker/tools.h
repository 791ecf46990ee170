#pragma once
// The agent's tools as one table: what each is called, whether it waits for the user's approval,
// whether it only reads, what its events show and how it runs. The executor runs calls through it and
// the loop reads it for its stop rules.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "vault/placeholders.h"
#include "worker/parser.h"
#include "worker/services.h"

namespace zorv::worker {

// One running task as its tool calls see it.
struct ToolTask {
  const WorkerServices& services;
  const std::string& task_id;
  const std::string& project_path;
  // auto_approve is read once per call, at the approval gate; cancel stops a running command (its
  // whole process group is killed).
  const WorkerTaskFlags& flags;
  // The vault values filled in for the task's calls join it, and so do those of every entry visible
  // to the project while the vault is unlocked; each is turned back into its placeholder in the
  // results and events of the task's calls.
  vault::RedactionSet& redactions;
};

// `summary` and `detail` of every event of a call, from the parameters as the model wrote them (vault
// placeholders unexpanded, so a secret never reaches an event).
struct ToolEventText {
  std::string summary;
  std::optional<std::string> detail;
};

struct AgentTool {
  std::string_view name;
  bool needs_approval = false;  // unless auto-approve is on
  bool read_only = false;       // counts towards the loop's read-only streak
  bool command_output = false;  // cleaned as a terminal's output is, after redaction
  ToolEventText (*summary)(const ToolCall&) = nullptr;
  // The tool's output for the model, or the error it failed with.
  Result<std::string> (*run)(const ToolTask&, const ToolCall&) = nullptr;
};

// The tools of a worker task, in the order the system prompt lists them.
std::span<const AgentTool> worker_tools();
// The worker tool of that name; none for any other name.
const AgentTool* find_worker_tool(std::string_view name);

}  // namespace zorv::worker
