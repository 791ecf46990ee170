#include "worker/parser.h"

#include <gtest/gtest.h>

#include <random>

namespace zorv::worker {
namespace {

// "T[text]" for prose, "C[name path=… content=…]" for calls; "!" after a value whose closing tag was
// missing. Parameters in name order.
std::string dump(const std::vector<ReplySegment>& segs) {
  std::string out;
  for (const auto& s : segs) {
    if (!out.empty()) out += " ";
    if (const auto* t = std::get_if<std::string>(&s)) {
      out += "T[" + *t + "]";
      continue;
    }
    const auto& c = std::get<ToolCall>(s);
    out += "C[" + c.name;
    for (const auto& [k, v] : c.params) out += " " + k + "=" + v + (tool_param_closed(c, k) ? "" : "!");
    out += "]";
  }
  return out;
}

TEST(ParseToolCalls, SegmentsForEachMarkupForm) {
  const struct {
    std::string reply;
    std::string segments;
  } cases[] = {
      {"", ""},
      {"  just prose \n", "T[just prose]"},
      {"I'll look.\n<read_file>\n<path> lib/main.dart \n</path>\n</read_file>\nThen more.",
       "T[I'll look.] C[read_file path=lib/main.dart] T[Then more.]"},
      {"\n<tool_calls>\n<read_file><path>a</path></read_file>\n</tool_calls>\n", "C[read_file path=a]"},
      {"<invoke name='read_file'><path>a</path></invoke>", "C[read_file path=a]"},
      {"<invoke  name = \"list_files\"><path>.</path><recursive>true</recursive></invoke>",
       "C[list_files path=. recursive=true]"},
      {"<tool_call name=\"search_files\"><regex>x</regex></tool_call>", "C[search_files regex=x]"},
      {"<function name=\"flutter_test\"></function>done", "C[flutter_test] T[done]"},
      {"<invoke name='rm_rf'><path>a</path></invoke>", "T[<invoke name='rm_rf'><path>a</path></invoke>]"},
      {"<invoke><path>a</path></invoke>", "T[<invoke><path>a</path></invoke>]"},
      {"<invokename='read_file'>x</invoke>", "T[<invokename='read_file'>x</invoke>]"},
      {"<read_file attr><path>a</path></read_file>", "T[<read_file attr><path>a</path></read_file>]"},
      {"<read_file ><path>a</path></read_file>", "T[<read_file ><path>a</path></read_file>]"},
      // Parameters as generic elements are not recognised.
      {"<invoke name=\"read_file\"><parameter name=\"path\">a</parameter></invoke>", "C[read_file]"},
      // The last </content> ends a file's content; the first </diff> ends a diff.
      {"<write_to_file><path>a.md</path><content>x</content>y</content></write_to_file>",
       "C[write_to_file content=x</content>y path=a.md]"},
      {"<replace_in_file><path>a</path><diff>x</diff>y</diff></replace_in_file>",
       "C[replace_in_file diff=x path=a]"},
      // Content and diff lose one leading and one trailing line feed, together or not at all.
      {"<write_to_file><content>\nA\n</content></write_to_file>", "C[write_to_file content=A]"},
      {"<write_to_file><content>A\n</content></write_to_file>", "C[write_to_file content=A]"},
      {"<write_to_file><content>\nA</content></write_to_file>", "C[write_to_file content=\nA]"},
      {"<write_to_file><content>\n</content></write_to_file>", "C[write_to_file content=\n]"},
      // Cut off: the call takes the rest, nothing follows it, and the open parameter is marked.
      {"Writing.\n<write_to_file><path>a.txt</path><content>half of the fi",
       "T[Writing.] C[write_to_file content=half of the fi! path=a.txt]"},
      {"<read_file><path>a</path>", "C[read_file path=a]"},
      {"<execute_command><command>ls", "C[execute_command command=ls!]"},
      // A tag inside another parameter's value is part of that value, whichever comes first.
      {"<write_to_file><content>see <path>evil</path></content><path>real</path></write_to_file>",
       "C[write_to_file content=see <path>evil</path> path=real]"},
      {"<write_to_file><path>real</path><content><path>evil</path></content></write_to_file>",
       "C[write_to_file content=<path>evil</path> path=real]"},
      {"<attempt_completion><result>Done.</result><task_progress>- [x] a</task_progress></attempt_completion>",
       "C[attempt_completion result=Done. task_progress=- [x] a]"},
      {"a <tool_calls> b </tool_call> c", "T[a  b  c]"},
      {"<list_files><path>x</path></list_files><list_files><path>y</path></list_files>",
       "C[list_files path=x] C[list_files path=y]"},
      {"é <read_file><path>ü</path></read_file>", "T[é] C[read_file path=ü]"},
      // An opener reads the first "name" before its ">", wherever that "name" stands.
      {"<invoke <invoke name='read_file'><path>a</path></invoke>", "C[read_file path=a]"},
      {"<invoke <function name = 'flutter_test'>x</function>", "C[flutter_test]"},
      {"<tool x name='nope'> <invoke name='read_file'><path>a</path></invoke>",
       "T[<tool x name='nope'>] C[read_file path=a]"},
      {"<invoke name='read_file><path>a</path>'", "T[<invoke name='read_file><path>a</path>']"},
      {"<invoke name=\"read_file'>x</invoke> <invoke name='list_files\">", "T[<invoke name=\"read_file'>x</invoke> <invoke name='list_files\">]"},
      {"<invoke name\n=\n'read_file'>x</invoke>", "C[read_file]"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump(parse_tool_calls(c.reply)), c.segments) << c.reply;
}

// Replies cut off or made of openers alone: each opener searches on from where the last one stopped.
// An opener whose first "name" is followed by no quoted tool name is prose, so only the last one,
// right before the real "name", starts a call.
TEST(ParseToolCalls, ManyOpenersBeforeOneName) {
  std::string openers;
  for (int i = 0; i < 2000; ++i) openers += i % 2 ? "<invoke " : "<tool name ";
  const std::string prose = "T[" + openers.substr(0, openers.size() - std::string("<invoke ").size() - 1) + "]";
  const struct {
    std::string tail;
    std::string segments;  // after the openers
  } cases[] = {
      {"", "T[" + openers.substr(0, openers.size() - 1) + "]"},
      {"name='read_file'><path>a</path></invoke>", prose + " C[read_file path=a]"},
      {"name=\"read_file\">x", prose + " C[read_file]"},
      {"name=read_file> <read_file><path>b</path></read_file>", "T[" + openers + "name=read_file>] C[read_file path=b]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    EXPECT_TRUE(dump(parse_tool_calls(openers + c.tail)) == c.segments);  // too long to print
  }
}

TEST(ToolParam, MissingAndEmptyReadTheSame) {
  const auto segs = parse_tool_calls("<read_file><path></path></read_file>");
  const auto& call = std::get<ToolCall>(segs.at(0));
  EXPECT_EQ(tool_param(call, "path"), "");
  EXPECT_EQ(tool_param_str(call, "content"), "");
  EXPECT_TRUE(call.params.contains("path"));
  EXPECT_TRUE(tool_param_closed(call, "content"));
}

TEST(FindToolMarkupStart, VisiblePrefix) {
  const struct {
    std::string text;
    std::size_t expected;
  } cases[] = {
      {"", 0},
      {"plain text", 10},
      {"abc <", 4},
      {"abc </", 4},
      {"abc <b", 6},
      {"abc <re", 4},
      {"abc <read_file>", 4},
      {"abc <tool_calls>", 4},
      {"abc <toolbox and more", 4},
      {"abc <invoke x", 4},
      {"a <b> c <function", 8},
      {"x </tool_calls> y", 2},
      {"List<String> x", 14},
      {"é<", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(find_tool_markup_start(c.text), c.expected) << c.text;
}

TEST(VisiblePrefixTracker, EqualsWholeTextRuleOnEveryPrefix) {
  const std::vector<std::string> replies = {
      "Let me check <read_file><path>a</path></read_file> then",
      "Types: List<String> and Map<K, V>; now <invoke name=\"read_file\">",
      "a < b and c <re d <wr <write_to_file><path>x",
      "<<<tool <too <tool_calls> </tool>",
      "é ü < — <function_calls> 中文",
      "no markup at all, just < signs < and <b>bold</b>",
      "ends with a partial </tool_cal",
  };
  std::mt19937 rng(7);
  for (const auto& reply : replies) {
    for (int round = 0; round < 50; ++round) {
      VisiblePrefixTracker tracker;
      std::size_t at = 0;
      while (at < reply.size()) {
        at = std::min(reply.size(), at + 1 + rng() % 4);
        const std::string_view prefix = std::string_view(reply).substr(0, at);
        ASSERT_EQ(tracker.update(prefix), find_tool_markup_start(prefix)) << prefix;
      }
    }
  }
}

TEST(StripToolCallWrappers, RemovesWholeTagsOnly) {
  EXPECT_EQ(strip_tool_call_wrappers("  <tool_calls> word </tool_calls> "), "word");
  EXPECT_EQ(strip_tool_call_wrappers("<tool_call name=\"x\">"), "<tool_call name=\"x\">");
  EXPECT_EQ(strip_tool_call_wrappers("<function_calls></function_calls><tools></tools>"), "");
}

}  // namespace
}  // namespace zorv::worker
