#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "files/editor.h"
#include "support/escape_sandbox.h"
#include "support/task_fixture.h"
#include "support/fake_tools.h"
#include "worker/commands.h"
#include "worker/events.h"
#include "worker/executor.h"
#include "worker/parser.h"
#include "worker/runtime.h"
#include "worker/tool_output.h"
#include "vault/vault.h"

namespace zorv::worker {
namespace {

using testing::TaskFixture;
using testing::TempDir;
using Kind = ToolOutcome::Kind;
using namespace std::chrono_literals;

ToolCall tool(std::string name, std::map<std::string, std::string, std::less<>> params = {}) {
  return ToolCall{std::move(name), std::move(params), {}};
}

// A worker task on a temp project with a recording sink, and the tool events of its calls.
class ExecutorTest : public ::testing::Test {
 protected:
  TaskFixture app;
  TempDir project;
  const WorkerServices services = app.services();
  const std::string task_id = "t";
  const std::string project_path = project.path().string();
  WorkerTaskFlags flags = register_worker_task(app.workers(), task_id, false);
  vault::RedactionSet redactions;
  std::uint64_t next_id = 0;

  ToolOutcome run(const ToolCall& call) {
    return execute_tool(ToolTask{services, task_id, project_path, flags, redactions}, ++next_id, call);
  }
  // Runs the call on a task thread; the test answers from its own thread.
  std::future<ToolOutcome> start(ToolCall call) {
    return std::async(std::launch::async, [this, call = std::move(call)] { return run(call); });
  }
  std::vector<Json> tool_events() {
    std::vector<Json> out;
    for (const auto& e : app.sink().named("worker-event"))
      if (e.payload["type"] == "tool") out.push_back(e.payload);
    return out;
  }
  std::vector<std::string> statuses() {
    std::vector<std::string> out;
    for (const auto& e : tool_events()) out.push_back(e["status"].get<std::string>());
    return out;
  }
  void wait_for_status(const std::string& status, std::size_t count = 1) {
    ASSERT_TRUE(app.sink().wait_for([&](const auto& events) {
      std::size_t n = 0;
      for (const auto& e : events) n += e.payload.value("status", "") == status;
      return n >= count;
    }));
  }
};

TEST_F(ExecutorTest, ApprovalRepliesDecideTheCall) {
  struct Case {
    std::string name;
    std::function<void(TaskFixture&)> answer;
    std::vector<std::string> statuses;
    ToolOutcome outcome;
  };
  auto respond = [](Json response) {
    return [response](TaskFixture& a) { respond_to_worker(a.workers(), "t", *parse_user_response(response)); };
  };
  const std::string written = "The file a.txt was written successfully.";
  const std::vector<std::string> ran = {"pending_approval", "running", "done"};
  const std::vector<std::string> rejected = {"pending_approval", "rejected"};
  const std::vector<Case> cases = {
      {"approve", respond({{"type", "approve"}}), ran, {Kind::Completed, written}},
      {"reject empty", respond({{"type", "reject"}, {"message", ""}}), rejected, {Kind::Denied, ""}},
      {"reject feedback", respond({{"type", "reject"}, {"message", "no thanks"}}), rejected, {Kind::Denied, "no thanks"}},
      // Only worker_cancel cancels: the user's own feedback "cancelled" is a rejection like any other.
      {"reject cancelled", respond({{"type", "reject"}, {"message", "cancelled"}}), rejected,
       {Kind::Denied, "cancelled"}},
      {"answer No way", respond({{"type", "answer"}, {"text", "No way"}}), rejected, {Kind::Denied, "No way"}},
      {"answer nope", respond({{"type", "answer"}, {"text", "nope"}}), rejected, {Kind::Denied, "nope"}},
      {"answer empty", respond({{"type", "answer"}, {"text", ""}}), ran, {Kind::Completed, written}},
      {"answer blank then no", respond({{"type", "answer"}, {"text", " no"}}), ran, {Kind::Completed, written}},
      {"answer yes", respond({{"type", "answer"}, {"text", "yes"}}), ran, {Kind::Completed, written}},
      {"worker_cancel", [](TaskFixture& a) { cancel_worker(a.workers(), "t"); }, {"pending_approval"},
       {Kind::Cancelled, ""}},
      {"channel closed", [](TaskFixture& a) { unregister_worker_task(a.workers(), "t"); }, {"pending_approval"},
       {Kind::Cancelled, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.sink().clear();
    std::filesystem::remove(project / "a.txt");
    flags = register_worker_task(app.workers(), "t", false);
    auto pending = start(tool("write_to_file", {{"path", "a.txt"}, {"content", "hello\n"}}));
    wait_for_status("pending_approval");
    c.answer(app);
    EXPECT_EQ(pending.get(), c.outcome);
    EXPECT_EQ(statuses(), c.statuses);
    EXPECT_EQ(std::filesystem::exists(project / "a.txt"), c.outcome.kind == Kind::Completed);
    // The answer was consumed: a second one finds nothing waiting.
    EXPECT_FALSE(respond_to_worker(app.workers(), "t", UserResponse{}));
  }
}

TEST_F(ExecutorTest, ACancelThatCameBeforeTheGateEndsTheCallWithoutAsking) {
  // worker_cancel found no waiting reply to answer; only its flag tells the call.
  flags.cancel->store(true);
  EXPECT_EQ(run(tool("write_to_file", {{"path", "a.txt"}, {"content", "x"}})).kind, Kind::Cancelled);
  EXPECT_TRUE(statuses().empty());
  EXPECT_FALSE(std::filesystem::exists(project / "a.txt"));
}

TEST_F(ExecutorTest, AutoApproveSkipsTheGateAndIsReadAtTheGate) {
  flags.auto_approve->store(true);
  EXPECT_EQ(run(tool("write_to_file", {{"path", "a.txt"}, {"content", "x"}})).kind, Kind::Completed);
  EXPECT_EQ(statuses(), (std::vector<std::string>{"running", "done"}));

  // Switching it on while a call waits does not release that call.
  flags.auto_approve->store(false);
  app.sink().clear();
  auto pending = start(tool("execute_command", {{"command", "echo hi"}}));
  wait_for_status("pending_approval");
  set_worker_auto_approve(app.workers(), "t", true);
  EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout);
  respond_to_worker(app.workers(), "t", UserResponse{});
  const ToolOutcome out = pending.get();
  EXPECT_EQ(out.kind, Kind::Completed);
  EXPECT_EQ(out.text, "hi\n\nCommand exited with code 0.");
  // Later calls run without asking.
  EXPECT_EQ(run(tool("execute_command", {{"command", "true"}})).text, "(no output)\nCommand exited with code 0.");
  EXPECT_EQ(statuses(), (std::vector<std::string>{"pending_approval", "running", "done", "running", "done"}));
}

TEST(ToolEventSummary, SummaryAndDetailPerTool) {
  struct Case {
    ToolCall call;
    std::string summary;
    std::optional<std::string> detail;
  };
  const Case cases[] = {
      {tool("read_file", {{"path", "lib/a.dart"}}), "lib/a.dart", std::nullopt},
      {tool("write_to_file", {{"path", "a"}, {"content", "x\ny\n"}}), "a (2 lines)", "x\ny\n"},
      {tool("write_to_file", {{"path", "a"}}), "a (0 lines)", ""},
      {tool("write_to_file", {{"path", "k"}, {"content", "key={{vault:TOKEN}}"}}), "k (1 lines)", "key={{vault:TOKEN}}"},
      {tool("replace_in_file", {{"path", "a"}, {"diff", "d"}}), "a", "d"},
      {tool("list_files"), ".", std::nullopt},
      {tool("list_files", {{"path", "lib"}}), "lib", std::nullopt},
      {tool("search_files", {{"regex", "foo"}, {"path", "lib"}}), "foo in lib", std::nullopt},
      {tool("execute_command", {{"command", "echo {{vault:T}}"}}), "echo {{vault:T}}", std::nullopt},
      {tool("flutter_analyze", {{"path", "lib"}}), "flutter analyze", std::nullopt},
      {tool("flutter_pub_get"), "flutter pub get", std::nullopt},
      {tool("flutter_test"), "flutter test", std::nullopt},
      {tool("flutter_test", {{"path", "test/a_test.dart"}}), "flutter test test/a_test.dart", std::nullopt},
      {tool("fly", {{"path", "x"}}), "", std::nullopt},
  };
  for (const auto& c : cases) {
    const ToolEventText t = tool_event_summary(c.call);
    EXPECT_EQ(t.summary, c.summary) << c.call.name;
    EXPECT_EQ(t.detail, c.detail) << c.call.name;
  }
}

TEST(WorkerTools, TheTableHoldsEveryToolTheExecutorRunsWithItsGateAndKind) {
  // The loop answers these three itself; every other tool the parser knows is in the table.
  const std::set<std::string_view> loop_tools = {"ask_followup_question", "attempt_completion", "plan_mode_respond"};
  const std::set<std::string_view> approval = {"write_to_file", "replace_in_file", "execute_command"};
  const std::set<std::string_view> read_only = {"read_file", "list_files", "search_files"};
  std::size_t rows = 0;
  for (const auto name : kToolNames) {
    SCOPED_TRACE(name);
    const AgentTool* t = find_worker_tool(name);
    if (loop_tools.contains(name)) {
      EXPECT_EQ(t, nullptr);
      continue;
    }
    ASSERT_NE(t, nullptr);
    ++rows;
    EXPECT_EQ(t->needs_approval, approval.contains(name));
    EXPECT_EQ(tool_needs_approval(name), approval.contains(name));
    EXPECT_EQ(t->read_only, read_only.contains(name));
    EXPECT_TRUE(t->summary && t->run);
  }
  EXPECT_EQ(worker_tools().size(), rows);
  EXPECT_EQ(find_worker_tool("fly"), nullptr);
  EXPECT_FALSE(tool_needs_approval("fly"));
}

TEST_F(ExecutorTest, ReadOutputIsCutForTheEventAndForTheModel) {
  // "1 | " comes first, so "é" straddles byte 4000 of the output and "€" straddles byte 24000.
  std::string content = std::string(3995, 'a') + "é" + std::string(19998, 'b') + "€";
  // Longer than the reader keeps of a file: the output's start is the same.
  content += std::string(300000 - content.size(), 'c');
  testing::write_file(project / "big.txt", content);
  flags.auto_approve->store(true);
  const ToolOutcome out = run(tool("read_file", {{"path", "big.txt"}}));
  const std::string numbered = "1 | " + content + "\n";
  ASSERT_EQ(out.kind, Kind::Completed);
  EXPECT_EQ(out.text, numbered.substr(0, 23999) + "…\n[truncated]");
  const auto events = tool_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["output"], numbered.substr(0, 3999) + "…\n[truncated]");
}

// A long output is cut, but never its exit line: the card's badge and the model read the run's
// outcome from it, and a failed run cut before it would read as a success.
TEST_F(ExecutorTest, ACutCommandOutputStillEndsWithItsExitLine) {
  flags.auto_approve->store(true);
  struct Case {
    std::string command;
    std::string exit_line;
  };
  const Case cases[] = {
      // 50 lines of 100 bytes: under the Token Saver's line count, over the card's 4000 bytes.
      {"i=0; while [ $i -lt 50 ]; do printf '%099d\\n' $i; i=$((i+1)); done; exit 1", "\nCommand exited with code 1."},
      // One line longer than what the model gets.
      {"head -c 30000 /dev/zero | tr '\\0' e; exit 3", "\nCommand exited with code 3."},
      {"head -c 30000 /dev/zero | tr '\\0' o", "\nCommand exited with code 0."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    app.sink().clear();
    const ToolOutcome out = run(tool("execute_command", {{"command", c.command}}));
    ASSERT_EQ(out.kind, Kind::Completed) << out.text;
    const std::string shown = tool_events().back()["output"].get<std::string>();
    for (const auto& [text, limit] : {std::pair{shown, kEventOutputLimit}, std::pair{out.text, kModelOutputLimit}}) {
      EXPECT_TRUE(text.ends_with(c.exit_line)) << text.substr(text.size() > 200 ? text.size() - 200 : 0);
      EXPECT_LE(text.size(), limit + std::string_view("…\n[truncated]").size());
    }
    EXPECT_NE(shown.find("…\n[truncated]" + c.exit_line), std::string::npos);
  }
}

TEST_F(ExecutorTest, FailuresCarryTheWholeErrorAndTheGuidance) {
  flags.auto_approve->store(true);
  const std::string missing = (project / "nope.txt").string();
  struct Case {
    ToolCall call;
    std::string error;
    std::string guidance_start;
  };
  const Case cases[] = {
      {tool("read_file", {{"path", "nope.txt"}}), "read " + missing + ": No such file or directory (os error 2)",
       "A binary or path was NOT FOUND."},
      {tool("read_file", {{"path", "../outside.txt"}}), "path escapes project root", "That path is OUTSIDE"},
      {tool("write_to_file", {{"path", "/etc/zorv-test"}, {"content", "x"}}), "path escapes project root",
       "That path is OUTSIDE"},
      {tool("execute_command", {{"command", "  \t "}}), "empty command", "Read this error carefully"},
      {tool("fly"), "Unknown tool: fly", "Read this error carefully"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call.name + " " + c.error);
    app.sink().clear();
    const ToolOutcome out = run(c.call);
    EXPECT_EQ(out.kind, Kind::Failed);
    EXPECT_TRUE(out.text.starts_with("Error: " + c.error + "\nGuidance: " + c.guidance_start)) << out.text;
    const auto events = tool_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["status"], "running");
    EXPECT_EQ(events[1]["status"], "error");
    EXPECT_EQ(events[1]["output"], c.error);
  }
  // The error event is not cut, however long the error.
  testing::write_file(project / "a.txt", "one\n");
  app.sink().clear();
  const std::string block(5000, 'z');
  const ToolOutcome out =
      run(tool("replace_in_file", {{"path", "a.txt"}, {"diff", "<<<<<<< SEARCH\n" + block + "\n=======\nx\n>>>>>>> REPLACE"}}));
  EXPECT_EQ(out.kind, Kind::Failed);
  EXPECT_EQ(tool_events().back()["output"], "The SEARCH block:\n" + block + "\n...does not match anything in the file.");
  EXPECT_EQ(testing::read_file(project / "a.txt"), "one\n");
}

// Two chats of one project patch one file at once: each patch applies to the other's result, so every
// change each reports is in the file at the end. And the editor's save that names the text it
// replaces never lands over one of them.
TEST_F(ExecutorTest, WritersOfOneFileNeverLoseEachOthersChanges) {
  constexpr int kPatches = 150;
  const auto f = project / "lib/a.dart";
  testing::write_file(f, "// A end\n// B end\n// E end\n");
  const std::string other_id = "t2";
  const WorkerTaskFlags other_flags = register_worker_task(app.workers(), other_id, false);
  vault::RedactionSet other_redactions;
  const AgentTool* patch = find_worker_tool("replace_in_file");
  ASSERT_NE(patch, nullptr);
  auto chat = [&](const std::string& id, const WorkerTaskFlags& fl, vault::RedactionSet& red, char who) {
    return std::async(std::launch::async, [&, id, who] {
      const ToolTask task{services, id, project_path, fl, red};
      int failed = 0;
      for (int i = 0; i < kPatches; ++i) {
        const std::string end = fmt::format("// {} end", who);
        const std::string diff = fmt::format("<<<<<<< SEARCH\n{0}\n=======\n{1}{2}\n{0}\n>>>>>>> REPLACE", end, who, i);
        failed += !patch->run(task, tool("replace_in_file", {{"path", "lib/a.dart"}, {"diff", diff}}));
      }
      return failed;
    });
  };
  // The editor: reads, adds its line, and saves naming what it read; a refused save reads again.
  auto editor = std::async(std::launch::async, [&] {
    int refused = 0;
    for (int i = 0; i < kPatches;) {
      auto read = files::read_project_file(project_path, "lib/a.dart");
      if (!read) return -1;
      std::string text = *read;
      text.insert(text.find("// E end"), fmt::format("E{}\n", i));
      auto saved = files::write_project_file(project_path, "lib/a.dart", text, *read);
      if (saved) ++i;
      else if (saved.error().text == files::kChangedOnDisk) ++refused;
      else return -1;
    }
    return refused;
  });
  auto a = chat(task_id, flags, redactions, 'A');
  auto b = chat(other_id, other_flags, other_redactions, 'B');
  EXPECT_EQ(a.get(), 0);
  EXPECT_EQ(b.get(), 0);
  EXPECT_GE(editor.get(), 0);
  const std::string text = testing::read_file(f);
  std::vector<std::string> lost;
  for (char who : {'A', 'B', 'E'})
    for (int i = 0; i < kPatches; ++i)
      if (text.find(fmt::format("{}{}\n", who, i)) == std::string::npos) lost.push_back(fmt::format("{}{}", who, i));
  EXPECT_EQ(lost, std::vector<std::string>{});
}

// Under auto-approve nothing but the containment check stands between the model and the disk: every
// escaping path fails the call and leaves the sandbox as it was; paths inside are written.
TEST_F(ExecutorTest, WriteToFileNeverCreatesAnythingOutsideTheProject) {
  testing::EscapeSandbox box;
  flags.auto_approve->store(true);
  const std::string root = box.project().string();
  const auto before = box.snapshot();
  for (const auto& path : box.escaping_paths()) {
    SCOPED_TRACE(path);
    const ToolOutcome out =
        execute_tool(ToolTask{services, task_id, root, flags, redactions}, ++next_id,
                     tool("write_to_file", {{"path", path}, {"content", "x"}}));
    EXPECT_EQ(out.kind, Kind::Failed) << out.text;
    EXPECT_EQ(box.snapshot(), before);
  }
  for (const auto& path : testing::EscapeSandbox::inside_paths()) {
    SCOPED_TRACE(path);
    const ToolOutcome out =
        execute_tool(ToolTask{services, task_id, root, flags, redactions}, ++next_id,
                     tool("write_to_file", {{"path", path}, {"content", "x"}}));
    EXPECT_EQ(out.kind, Kind::Completed) << out.text;
  }
  EXPECT_EQ(testing::read_file(box.project() / "a/d/e.txt"), "x");
  ASSERT_TRUE(app.runtime().wait_idle(std::chrono::seconds(20)));  // the map rebuilds after each write
}

TEST_F(ExecutorTest, ACutOffWriteIsRefusedAndLeavesTheFileAsItWas) {
  // Replies that end inside the call: in the content, in the path before any content, and in the
  // path after the content. Auto-approve is on, so nothing but the refusal stands between the call
  // and the file.
  flags.auto_approve->store(true);
  const std::string replies[] = {
      "<write_to_file>\n<path>lib/main.dart</path>\n<content>\nvoid main() {\n  run",
      "<write_to_file>\n<path>lib/main.dart",
      "<write_to_file>\n<content>\nvoid main() {}\n</content>\n<path>lib/main.dart",
      "<write_to_file>\n<path>lib/main.dart</path>\n",
  };
  for (const auto& reply : replies) {
    SCOPED_TRACE(reply);
    app.sink().clear();
    testing::write_file(project / "lib/main.dart", "void main() {}\n");
    const auto segments = parse_tool_calls(reply);
    ASSERT_EQ(segments.size(), 1u);
    const ToolCall call = std::get<ToolCall>(segments[0]);
    const ToolOutcome out = run(call);
    EXPECT_EQ(out.kind, Kind::Failed);
    EXPECT_TRUE(out.text.starts_with("Error: " + std::string(kCutOffWriteError) + "\nGuidance: ")) << out.text;
    EXPECT_EQ(statuses(), (std::vector<std::string>{"error"}));
    EXPECT_EQ(testing::read_file(project / "lib/main.dart"), "void main() {}\n");
  }
  // Path and content both whole: a cut in a later parameter does not spoil the file.
  const auto segments = parse_tool_calls(
      "<write_to_file>\n<path>lib/main.dart</path>\n<content>\nvoid main() {\n}\n</content>\n<task_progress>- [x] wr");
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(run(std::get<ToolCall>(segments[0])).kind, Kind::Completed);
  EXPECT_EQ(testing::read_file(project / "lib/main.dart"), "void main() {\n}");
  // An empty content element is a deliberate empty file.
  EXPECT_EQ(run(std::get<ToolCall>(parse_tool_calls(
                "<write_to_file>\n<path>lib/main.dart</path>\n<content></content>\n</write_to_file>")[0])).kind,
            Kind::Completed);
  EXPECT_EQ(testing::read_file(project / "lib/main.dart"), "");
}

TEST_F(ExecutorTest, ACutOffCommandOrEditIsRefusedUntouched) {
  // Replies a token limit ended inside the call. Auto-approve is on, so nothing but the refusal stands
  // between the call and the project: the cut command would make cut.tx, the cut edit would apply its
  // first block alone.
  flags.auto_approve->store(true);
  const std::string two_blocks =
      "<<<<<<< SEARCH\nint a = 1;\n=======\nint a = 2;\n>>>>>>> REPLACE\n\n<<<<<<< SEARCH\nint b = 1;\n=======\n";
  const struct {
    std::string reply;
    std::string_view error;
  } cases[] = {
      {"<execute_command>\n<command>touch keep.txt cut.tx", kCutOffCommandError},
      {"<execute_command>\n<requires_approval>false</requires_approval>\n<command>touch keep.txt cut.tx", kCutOffCommandError},
      {"<replace_in_file>\n<path>lib/a.dart</path>\n<diff>\n" + two_blocks, kCutOffReplaceError},
      {"<replace_in_file>\n<diff>\n<<<<<<< SEARCH\nint a = 1;\n=======\nint a = 2;\n>>>>>>> REPLACE\n</diff>\n<path>lib/a.da",
       kCutOffReplaceError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    app.sink().clear();
    testing::write_file(project / "lib/a.dart", "int a = 1;\nint b = 1;\n");
    const auto segments = parse_tool_calls(c.reply);
    ASSERT_EQ(segments.size(), 1u);
    const ToolOutcome out = run(std::get<ToolCall>(segments[0]));
    EXPECT_EQ(out.kind, Kind::Failed);
    EXPECT_TRUE(out.text.starts_with("Error: " + std::string(c.error) + "\nGuidance: ")) << out.text;
    EXPECT_EQ(statuses(), (std::vector<std::string>{"error"}));
    EXPECT_EQ(testing::read_file(project / "lib/a.dart"), "int a = 1;\nint b = 1;\n");
    EXPECT_FALSE(std::filesystem::exists(project / "keep.txt"));
    EXPECT_FALSE(std::filesystem::exists(project / "cut.tx"));
  }
  // Whole calls whose last, unimportant parameter was cut still run.
  EXPECT_EQ(run(std::get<ToolCall>(parse_tool_calls(
                "<execute_command>\n<command>touch keep.txt</command>\n<requires_approval>fal")[0])).kind,
            Kind::Completed);
  EXPECT_TRUE(std::filesystem::exists(project / "keep.txt"));
  EXPECT_EQ(run(std::get<ToolCall>(parse_tool_calls("<replace_in_file>\n<path>lib/a.dart</path>\n<diff>\n" + two_blocks +
                                                     "int b = 2;\n>>>>>>> REPLACE\n</diff>\n<task_progress>- [x] ed")[0]))
                .kind,
            Kind::Completed);
  EXPECT_EQ(testing::read_file(project / "lib/a.dart"), "int a = 2;\nint b = 2;\n");
}

TEST_F(ExecutorTest, FlutterPathsReachFlutterAsOneArgument) {
  testing::FakeTools tools;
  const auto args_file = project / "args.txt";
  tools.add("flutter", "printf '[%s]\\n' \"$@\" > '" + args_file.string() +
                           "'\necho '00:02 +3: All tests passed!'\necho 'No issues found! (ran in 1.2s)'");
  testing::ScopedEnv path("PATH", tools.path_value());
  flags.auto_approve->store(true);

  EXPECT_EQ(run(tool("flutter_test", {{"path", "x & touch pwned"}})).text, "flutter test: ✓ all 3 test(s) passed.");
  EXPECT_EQ(testing::read_file(args_file), "[test]\n[x & touch pwned]\n");
  EXPECT_FALSE(std::filesystem::exists(project / "pwned"));

  EXPECT_EQ(run(tool("flutter_analyze", {{"path", "it's $(touch pwned2)"}})).kind, Kind::Completed);
  EXPECT_EQ(testing::read_file(args_file), "[analyze]\n[it's $(touch pwned2)]\n");
  EXPECT_FALSE(std::filesystem::exists(project / "pwned2"));

  // A path that holds a dev-server phrase ("vite") still runs in the foreground.
  EXPECT_EQ(run(tool("flutter_test", {{"path", "test/invite_test.dart"}})).text, "flutter test: ✓ all 3 test(s) passed.");
  EXPECT_EQ(testing::read_file(args_file), "[test]\n[test/invite_test.dart]\n");
}

TEST_F(ExecutorTest, CancelKillsARunningCommand) {
  flags.auto_approve->store(true);
  auto pending = start(tool("execute_command", {{"command", "sleep 30; touch late"}}));
  wait_for_status("running");
  std::this_thread::sleep_for(50ms);
  cancel_worker(app.workers(), "t");
  ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(pending.get().kind, Kind::Cancelled);
  EXPECT_EQ(statuses(), (std::vector<std::string>{"running", "error"}));
  EXPECT_FALSE(std::filesystem::exists(project / "late"));
}

TEST_F(ExecutorTest, ScriptedSequenceWithApprovalsFromAnotherThread) {
  // Approves every approval request as soon as it appears, as the UI would.
  std::atomic_bool stop{false};
  std::thread approver([&] {
    std::size_t answered = 0;
    while (!stop) {
      const bool more = app.sink().wait_for(
          [&](const auto& events) {
            std::size_t n = 0;
            for (const auto& e : events) n += e.payload.value("status", "") == "pending_approval";
            return n > answered;
          },
          20ms);
      if (!more) continue;
      ++answered;
      respond_to_worker(app.workers(), "t", UserResponse{});
    }
  });
  struct Step {
    ToolCall call;
    Kind kind;
    std::string text;
  };
  const std::vector<Step> steps = {
      {tool("write_to_file", {{"path", "lib/a.dart"}, {"content", "int a = 1;\nint b = 2;\n"}}), Kind::Completed,
       "The file lib/a.dart was written successfully."},
      {tool("read_file", {{"path", "lib/a.dart"}}), Kind::Completed, "1 | int a = 1;\n2 | int b = 2;\n"},
      {tool("replace_in_file", {{"path", "lib/a.dart"}, {"diff", "<<<<<<< SEARCH\nint b = 2;\n=======\nint b = 3;\n>>>>>>> REPLACE"}}),
       Kind::Completed, "The file lib/a.dart was updated successfully."},
      {tool("list_files"), Kind::Completed, "lib/"},
      {tool("list_files", {{"path", "lib"}, {"recursive", "true"}}), Kind::Completed, "a.dart"},
      {tool("search_files", {{"regex", "(?i)INT B"}, {"file_pattern", "*.dart"}}), Kind::Completed,
       "lib/a.dart:2: int b = 3;"},
      {tool("search_files", {{"regex", "nothing"}}), Kind::Completed, "No matches found."},
      {tool("execute_command", {{"command", "cat lib/a.dart; exit 3"}}), Kind::Completed,
       "int a = 1;\nint b = 3;\n\nCommand exited with code 3."},
      {tool("write_to_file", {{"path", "secret.env"}, {"content", "KEY={{vault:TOKEN}}"}}), Kind::Completed,
       "The file secret.env was written successfully."},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.call.name);
    const ToolOutcome out = run(s.call);
    EXPECT_EQ(out.kind, s.kind);
    EXPECT_EQ(out.text, s.text);
  }
  stop = true;
  approver.join();
  // The vault is locked: the placeholder is written as it stands.
  EXPECT_EQ(testing::read_file(project / "secret.env"), "KEY={{vault:TOKEN}}");
  EXPECT_EQ(statuses(), (std::vector<std::string>{
                            "pending_approval", "running", "done", "running", "done", "pending_approval", "running",
                            "done", "running", "done", "running", "done", "running", "done", "running", "done",
                            "pending_approval", "running", "done", "pending_approval", "running", "done"}));
  // Every event of a call carries the call's id; ids follow the calls.
  const auto events = tool_events();
  EXPECT_EQ(events.front()["id"], 1);
  EXPECT_EQ(events.back()["id"], steps.size());
  // The writes refreshed the project map in the background.
  EXPECT_TRUE(app.runtime().wait_idle(10s));
  EXPECT_TRUE(std::filesystem::exists(project / ".zorv/project-map.json"));
}

// A command makes files as a write does (a generator creating the app, a formatter): the project map
// that follows knows them, not only the one of the next write.
TEST_F(ExecutorTest, ACommandThatMadeFilesRefreshesTheProjectMap) {
  flags.auto_approve->store(true);
  const ToolOutcome out = run(tool("execute_command", {{"command", "mkdir -p lib && printf 'class Made {}\\n' > lib/made.dart"}}));
  ASSERT_EQ(out.kind, Kind::Completed) << out.text;
  EXPECT_TRUE(app.runtime().wait_idle(10s));
  const auto map = project / ".zorv/project-map.json";
  ASSERT_TRUE(std::filesystem::exists(map));
  EXPECT_NE(testing::read_file(map).find("lib/made.dart"), std::string::npos) << testing::read_file(map);
}

TEST_F(ExecutorTest, VaultValuesAreUsedForRealButComeBackAsPlaceholders) {
  auto& state = app.state();
  auto& vault = app.vault();
  const std::string path = project.path().string();
  ASSERT_TRUE(vault::vault_setup(state, vault, "1234"));
  ASSERT_TRUE(vault::vault_store_secret(state, vault, "TOKEN", "tok-7f3a9c-value", "", path));
  ASSERT_TRUE(vault::vault_store_secret(state, vault, "OTHER", "other-secret-value", "", std::nullopt));
  ASSERT_TRUE(vault::vault_store_secret(state, vault, "ELSEWHERE", "elsewhere-value", "", "/another/project"));
  testing::write_file(project / "notes.txt", "pasted: other-secret-value elsewhere-value\n");
  flags.auto_approve->store(true);

  struct Step {
    ToolCall call;
    std::string result;
  };
  const std::vector<Step> steps = {
      // The command runs with the value; what it echoes, and a value visible to the project that it
      // prints from a file, come back as placeholders.
      {tool("execute_command", {{"command", "echo {{vault:TOKEN}} | tee used.txt; cat notes.txt"}}),
       "{{vault:TOKEN}}\npasted: {{vault:OTHER}} elsewhere-value\n\nCommand exited with code 0."},
      {tool("write_to_file", {{"path", ".env"}, {"content", "TOKEN={{vault:TOKEN}}\n"}}),
       "The file .env was written successfully."},
      {tool("read_file", {{"path", ".env"}}), "1 | TOKEN={{vault:TOKEN}}\n"},
      {tool("search_files", {{"regex", "tok-7f3a9c"}}), "used.txt:1: {{vault:TOKEN}}"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.call.name);
    const ToolOutcome out = run(s.call);
    EXPECT_EQ(out.kind, Kind::Completed);
    EXPECT_EQ(out.text, s.result);
  }
  EXPECT_EQ(testing::read_file(project / "used.txt"), "tok-7f3a9c-value\n");
  EXPECT_EQ(testing::read_file(project / ".env"), "TOKEN=tok-7f3a9c-value\n");

  // Once locked, the values this task has seen stay hidden.
  vault::vault_lock(vault);
  EXPECT_EQ(run(tool("read_file", {{"path", "used.txt"}})).text, "1 | {{vault:TOKEN}}\n");
  EXPECT_EQ(run(tool("execute_command", {{"command", "cat notes.txt"}})).text,
            "pasted: {{vault:OTHER}} elsewhere-value\n\nCommand exited with code 0.");

  // No event ever held a value; the command's card shows it as the model wrote it.
  for (const auto& e : tool_events()) {
    const std::string dumped = e.dump();
    EXPECT_EQ(dumped.find("tok-7f3a9c-value"), std::string::npos) << dumped;
    EXPECT_EQ(dumped.find("other-secret-value"), std::string::npos) << dumped;
  }
  EXPECT_EQ(tool_events().front()["summary"], "echo {{vault:TOKEN}} | tee used.txt; cat notes.txt");
}

}  // namespace
}  // namespace zorv::worker
