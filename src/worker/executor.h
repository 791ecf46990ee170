#pragma once
// Runs one regular tool call of a worker task: the approval gate, the call's `tool` events, the
// dispatch to the file tools, the command runner and the Flutter tools, and the shaping of the result.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime.h"
#include "vault/placeholders.h"
#include "worker/parser.h"
#include "worker/runtime_state.h"

namespace zorv {
struct AppContext;
}

namespace zorv::worker {

struct ToolOutcome {
  enum class Kind { Completed, Failed, Denied, Cancelled };
  Kind kind = Kind::Completed;
  // Completed: the output cut to 24000 bytes. Failed: "Error: {}\nGuidance: {}". Denied: the user's
  // feedback, possibly empty. Cancelled: empty.
  std::string text;

  bool operator==(const ToolOutcome&) const = default;
};

// `summary` and `detail` of every event of a call, from the parameters as the model wrote them (vault
// placeholders unexpanded, so a secret never reaches an event).
struct ToolEventText {
  std::string summary;
  std::optional<std::string> detail;
};
ToolEventText tool_event_summary(const ToolCall& call);

// Whether the tool waits for the user's approval unless auto-approve is on.
bool tool_needs_approval(std::string_view tool_name);

// The text of a cut-off write_to_file that is refused untouched.
inline constexpr std::string_view kCutOffWriteError =
    "the content of write_to_file was cut off before its closing </content> tag (the reply ended mid-file), so "
    "the file was not written. Write the file in smaller parts: write its first part with write_to_file, then add "
    "the rest with replace_in_file.";

// Runs one call. `auto_approve` is read once, at the approval gate; `cancel` stops a running
// command (its whole process group is killed and the call ends as Cancelled). `redactions` belongs to
// the task: the vault values filled in for this call join it, and so do those of every entry visible to
// the project while the vault is unlocked; each of them is turned back into its placeholder in the
// call's result and events.
ToolOutcome execute_tool(AppContext& ctx, const std::string& task_id, std::uint64_t call_id, const ToolCall& call,
                         const std::string& project_path, const SharedFlag& auto_approve,
                         const platform::CancelFlag& cancel, vault::RedactionSet& redactions);

}  // namespace zorv::worker
