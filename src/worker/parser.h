#pragma once
// The tool-call markup the model writes into its reply, and the text routines around it.
//
// Two call forms, parameters always child elements named after the parameter:
//   <read_file><path>a.dart</path></read_file>
//   <invoke name="read_file"><path>a.dart</path></invoke>   (also tool_call, function_call, function, tool)
// Wrapper tags such as <tool_calls> may surround calls and are dropped from the prose.
#include <array>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorv::worker {

// In this order: the order decides which opening tag is tried first.
inline constexpr std::array<std::string_view, 12> kToolNames = {
    "read_file",       "write_to_file",   "replace_in_file", "list_files",
    "search_files",    "execute_command", "flutter_analyze", "flutter_pub_get",
    "flutter_test",    "ask_followup_question", "attempt_completion", "plan_mode_respond"};

inline constexpr std::array<std::string_view, 13> kParamNames = {
    "path",     "content",  "diff",   "regex",  "file_pattern", "recursive",    "command",
    "requires_approval", "question", "options", "result", "response", "task_progress"};

inline constexpr std::array<std::string_view, 10> kWrapperTags = {
    "<tool_calls>", "</tool_calls>", "<tool_call>",      "</tool_call>",      "<tools>",
    "</tools>",     "<tool>",        "</tool>",          "<function_calls>", "</function_calls>"};

// Element names of the attribute form; with a leading "<" also the openers that hide streamed text.
inline constexpr std::array<std::string_view, 5> kAttributeElements = {"tool_call", "function_call", "function",
                                                                       "invoke", "tool"};

struct ToolCall {
  std::string name;
  std::map<std::string, std::string, std::less<>> params;
  // Parameters whose closing tag was missing: their value ran to the end of the call's body (a reply
  // cut off in the middle). Hand-built calls have none.
  std::set<std::string, std::less<>> unclosed;

  bool operator==(const ToolCall&) const = default;
};

// The parameter's value, or the empty text when the call has none.
std::string tool_param(const ToolCall& call, std::string_view name);
std::string_view tool_param_str(const ToolCall& call, std::string_view name);
// False only for a parameter present without its closing tag.
bool tool_param_closed(const ToolCall& call, std::string_view name);

// One item of a parsed reply: prose (trimmed, never empty) or a call.
using ReplySegment = std::variant<std::string, ToolCall>;

std::vector<ReplySegment> parse_tool_calls(std::string_view reply);

// The length of the part of the text that may be shown: everything before the first tool tag,
// wrapper tag or attribute-form opener, and before a trailing "<…" that may still become one.
std::size_t find_tool_markup_start(std::string_view text);

// find_tool_markup_start for a text that only grows (a streamed reply), in time linear in its final
// length: once markup is found the visible prefix is final, otherwise only the last "<" is looked at
// again.
class VisiblePrefixTracker {
 public:
  // `text` must extend the text of the previous call.
  std::size_t update(std::string_view text);

 private:
  std::size_t scan_ = 0;  // no markup starts before this
  bool final_ = false;
};

// Removes every wrapper tag, then trims white space.
std::string strip_tool_call_wrappers(std::string_view text);

}  // namespace zorv::worker
