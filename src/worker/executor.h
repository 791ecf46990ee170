#pragma once
// Runs one regular tool call of a worker task: the approval gate, the call's `tool` events, the run
// through the tool table (worker/tools.h), and the shaping of the result.
#include <cstdint>
#include <string>
#include <string_view>

#include "worker/parser.h"
#include "worker/tools.h"

namespace zorv::worker {

struct ToolOutcome {
  enum class Kind { Completed, Failed, Denied, Cancelled };
  Kind kind = Kind::Completed;
  // Completed: the output cut to 24000 bytes. Failed: "Error: {}\nGuidance: {}". Denied: the user's
  // feedback, possibly empty. Cancelled: empty.
  std::string text;

  bool operator==(const ToolOutcome&) const = default;
};

// The event texts of a call; empty for a name that is not a worker tool.
ToolEventText tool_event_summary(const ToolCall& call);

// Whether the tool waits for the user's approval unless auto-approve is on.
bool tool_needs_approval(std::string_view tool_name);

// The text of a cut-off write_to_file that is refused untouched.
inline constexpr std::string_view kCutOffWriteError =
    "the content of write_to_file was cut off before its closing </content> tag (the reply ended mid-file), so "
    "the file was not written. Write the file in smaller parts: write its first part with write_to_file, then add "
    "the rest with replace_in_file.";

// The texts of a cut-off execute_command and replace_in_file, refused untouched: a command cut
// mid-way can mean something else than the whole one ("rm -rf build/tmp" cut to "rm -rf build"), and
// an edit cut between its blocks would leave the file half changed.
inline constexpr std::string_view kCutOffCommandError =
    "the command of execute_command was cut off before its closing </command> tag (the reply ended "
    "mid-command), so it was not run. Send the whole command again.";
inline constexpr std::string_view kCutOffReplaceError =
    "the diff of replace_in_file was cut off before its closing </diff> tag (the reply ended mid-edit), so the "
    "file was not changed. Send the edit again, in smaller replace_in_file calls if it is long.";

// A diff without a single block would leave the file as it was while the model reads that it was
// updated: refused before the approval, which would ask about nothing.
inline constexpr std::string_view kNoSearchBlockError =
    "Malformed diff — no SEARCH/REPLACE block, so the file was not changed. Write each change as a line "
    "<<<<<<< SEARCH, the exact old lines, a line =======, the new lines, then a line >>>>>>> REPLACE.";

// Runs one call; a name that is not a worker tool fails with "Unknown tool: {}".
ToolOutcome execute_tool(const ToolTask& task, std::uint64_t call_id, const ToolCall& call);

}  // namespace zorv::worker
