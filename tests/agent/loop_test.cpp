// The agent's conversation with the provider: how a task ends, what each request carries.
#include <gtest/gtest.h>

#include "agent_fixture.h"
#include "base/utf8.h"

namespace zorv::agent {
namespace {

using testing::FakeReply;
using testing::FakeToolCall;
using testing::openai_completion;
using testing::openai_completion_body;
using testing::write_file;

// A reply with text and no calls yields exactly an assistant event and a done event with empty
// content, after one request.
TEST(AgentLoop, TextOnlyReplyEndsTheTaskWithDoneAndRunsNoTool) {
  AgentRun run;
  run.fake.push(openai_completion("All set."));
  run.task();
  const auto events = run.sink.payloads();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].dump(), R"({"task_id":"t1","kind":"assistant","content":"All set."})");
  EXPECT_EQ(events[1].dump(), R"({"task_id":"t1","kind":"done","content":""})");
  EXPECT_EQ(run.fake.requests().size(), 1u);
  // task() registered "t1" before running; the task body removes it on the way out.
  EXPECT_EQ(run.tasks.size(), 0u);
}

// Twenty replies are scripted but the loop stops at fifteen requests, each of whose calls still
// runs.
TEST(AgentLoop, EndlessToolCallsStopAfterFifteenRequestsOnceTheLastCallsRan) {
  AgentRun run;
  for (int i = 0; i < 20; ++i)
    run.fake.push(openai_completion("", {{"c" + std::to_string(i), "run_command", R"({"command":"echo run )" +
                                                                                     std::to_string(i) + R"("})"}}));
  run.task();
  EXPECT_EQ(run.fake.requests().size(), 15u);
  const auto events = run.sink.payloads();
  ASSERT_FALSE(events.empty());
  std::vector<std::string> results;
  for (const auto& e : events)
    if (e["kind"] == "tool_result") results.push_back(e["content"]);
  ASSERT_EQ(results.size(), 15u);
  // Calls are numbered from zero, so the fifteenth result is "run 14"; the result is output, a
  // blank line, then the exit code.
  EXPECT_EQ(results.back(), "run 14\n\n[exit: 0]");
  EXPECT_EQ(events.back().dump(),
            R"({"task_id":"t1","kind":"error","content":"Stopped after 15 iterations without completion"})");
  // Hitting the limit is an error, never a completion.
  for (const auto& e : events) EXPECT_NE(e["kind"], "done");
}

TEST(AgentLoop, ProviderFailuresEndTheTaskWithOneErrorAndNoRetry) {
  struct Case {
    std::string name;
    std::optional<FakeReply> reply;  // none: nothing scripted
    bool closed_port = false;
    bool missing_project = false;
    std::string expected;  // the error text, or its beginning when it ends with "…"
    std::size_t requests;
  };
  // The 599 case checks that a status without a standard reason phrase is still reported with the
  // provider's message.
  const std::vector<Case> cases = {
      {"json error", FakeReply::json(401, {{"error", {{"message", "bad key"}}}}), false, false,
       "Provider error (401 Unauthorized): bad key", 1},
      {"html error", FakeReply::text(401, "<html><body>Unauthorized</body></html>"), false, false,
       "LLM response parse failed: …", 1},
      {"no message", FakeReply::json(503, {{"detail", "busy"}}), false, false,
       "Provider error (503 Service Unavailable): unknown provider error", 1},
      {"odd status", FakeReply::json(599, {{"error", {{"message", "odd"}}}}), false, false,
       "Provider error (599 <unknown status code>): odd", 1},
      {"closed port", std::nullopt, true, false, "LLM request failed: …", 0},
      {"missing project", std::nullopt, false, true, "Project path not found: …", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentRun run;
    if (c.reply) run.fake.push(*c.reply);
    AgentTaskInputs in = run.inputs();
    // Nothing listens on this port, so the request fails before reaching the fake and no request
    // is recorded.
    if (c.closed_port) in.base_url = "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port());
    // The project is checked before any request is sent, hence zero requests.
    if (c.missing_project) in.project_path = (run.project / "missing").string();
    run.task(in);
    const auto events = run.sink.payloads();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["kind"], "error");
    // These errors belong to the task, not to any tool call.
    EXPECT_FALSE(events[0].contains("tool"));
    const std::string text = events[0]["content"];
    if (c.expected.ends_with("…")) {
      // The marker is stripped by its byte length, since "…" takes more than one byte in UTF-8.
      const std::string head = c.expected.substr(0, c.expected.size() - std::string("…").size());
      EXPECT_TRUE(text.starts_with(head)) << text;
      EXPECT_GT(text.size(), head.size()) << "the client's description is missing";
    } else {
      EXPECT_EQ(text, c.expected);
    }
    if (c.missing_project) {
      // The missing-project error carries the path exactly as given.
      EXPECT_EQ(text, "Project path not found: " + in.project_path);
    }
    EXPECT_EQ(run.fake.requests().size(), c.requests);
  }
}

TEST(AgentLoop, FirstRequestIsExactlyTheModelMessagesToolsAndChoice) {
  AgentRun run;
  run.fake.push(openai_completion("ok"));
  AgentTaskInputs in = run.inputs("add a \"title\"");
  // With an empty key and trailing slashes on the base URL, the request still goes to
  // "/v1/chat/completions" and still has an authorization header.
  in.api_key = "";
  in.base_url = run.fake.base_url() + "/v1//";
  in.model = "my-model";
  ASSERT_TRUE(run.loop(in));

  const auto requests = run.fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& req = requests[0];
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "/v1/chat/completions");
  // An empty key is still sent as a bearer credential (the server may trim the trailing blank).
  ASSERT_TRUE(req.header("authorization").has_value());
  EXPECT_EQ(std::string(trim_white_space(*req.header("authorization"))), "Bearer");
  EXPECT_EQ(req.header("content-type"), "application/json");

  // The path is JSON-escaped and its quotes dropped, so the expected prompt matches the escaped
  // text inside the body.
  const std::string project = Json(in.project_path).dump();
  const std::string system =
      R"(You are Zorv, an autonomous mobile-development agent working inside the project at `)" +
      project.substr(1, project.size() - 2) +
      R"(`. You help with Flutter, React Native, Android and iOS apps.\nUse the provided tools to inspect and modify the project and to run commands (builds, flutter, adb, git ...). Work step by step; keep file edits minimal and correct. When the task is complete, reply with a concise summary and no tool calls.)";
  // Exact body: model, the system and user messages, four tools in fixed order, then tool_choice
  // "auto"; the user's quotes appear escaped.
  const std::string expected =
      R"({"model":"my-model","messages":[{"role":"system","content":")" + system +
      R"("},{"role":"user","content":"add a \"title\""}],"tools":[)"
      R"({"type":"function","function":{"name":"read_file","description":"Read a UTF-8 text file. Path is relative to the project root.","parameters":{"type":"object","properties":{"path":{"type":"string","description":"relative file path"}},"required":["path"]}}},)"
      R"({"type":"function","function":{"name":"write_file","description":"Create or overwrite a UTF-8 text file. Parent dirs are created. Path is relative to the project root.","parameters":{"type":"object","properties":{"path":{"type":"string"},"content":{"type":"string"}},"required":["path","content"]}}},)"
      R"({"type":"function","function":{"name":"list_dir","description":"List directory entries (name + kind). Path is relative to the project root ('' or '.' for root).","parameters":{"type":"object","properties":{"path":{"type":"string"}},"required":["path"]}}},)"
      R"({"type":"function","function":{"name":"run_command","description":"Run a shell command in the project root and return stdout+stderr and exit code. Use for builds, flutter, adb, git, tests.","parameters":{"type":"object","properties":{"command":{"type":"string"}},"required":["command"]}}})"
      R"(],"tool_choice":"auto"})";
  // Compared byte for byte, so member order and spacing are part of what is checked.
  EXPECT_EQ(req.body, expected);
}

TEST(AgentLoop, SecondRequestCarriesTheCallsAsReceivedAndEachResultCut) {
  AgentRun run;
  write_file(run.project / "small.txt", "tiny");
  // 20000 characters, larger than the per-result cut.
  write_file(run.project / "big.txt", std::string(20000, 'b'));
  // Members in an order no serialiser would choose, an extra member, and arguments with blanks.
  Json first = openai_completion_body("Reading both.", {{"call_a", "read_file", R"({ "path" : "small.txt" })"},
                                                        {"call_b", "read_file", R"({"path":"big.txt"})"}});
  // An unknown member must survive into the next request.
  first["choices"][0]["message"]["tool_calls"][0]["zeta"] = {{"kept", true}};
  run.fake.push({FakeReply::json(200, first), openai_completion("done")});
  ASSERT_TRUE(run.loop());

  ASSERT_EQ(run.fake.requests().size(), 2u);
  const Json second = run.fake.requests()[1].json();
  const Json& messages = second["messages"];
  // System, user, the assistant reply, then one tool message per call.
  ASSERT_EQ(messages.size(), 5u);
  const Json& calls = first["choices"][0]["message"]["tool_calls"];
  EXPECT_EQ(messages[2].dump(),
            R"({"role":"assistant","content":"Reading both.","tool_calls":)" + calls.dump() + "}");
  // The calls appear verbatim in the raw body too, not just after reparsing.
  EXPECT_NE(run.fake.requests()[1].body.find(calls.dump()), std::string::npos);
  EXPECT_EQ(messages[3].dump(), R"({"role":"tool","tool_call_id":"call_a","content":"tiny"})");
  EXPECT_EQ(messages[4]["tool_call_id"], "call_b");
  // The result keeps 12000 characters and notes the remaining 20000 − 12000 = 8000.
  EXPECT_EQ(messages[4]["content"], std::string(12000, 'b') + "…\n[truncated 8000 chars]");
}

TEST(AgentLoop, AReasoningModelGetsItsReasoningBackWithItsCalls) {
  // DeepSeek's reasoning models refuse the next request (400 "Missing `reasoning_content` field in the
  // assistant message") when a reply with calls comes back without its reasoning.
  AgentRun run;
  write_file(run.project / "small.txt", "tiny");
  Json first = openai_completion_body("", {{"call_0", "read_file", R"({"path":"small.txt"})"}});
  first["choices"][0]["message"]["reasoning_content"] = "Read it first.";
  Json plain = openai_completion_body("", {{"call_1", "read_file", R"({"path":"small.txt"})"}});
  // A null reasoning field counts as no reasoning.
  plain["choices"][0]["message"]["reasoning_content"] = nullptr;
  run.fake.push({FakeReply::json(200, first), FakeReply::json(200, plain), openai_completion("done")});
  ASSERT_TRUE(run.loop());

  ASSERT_EQ(run.fake.requests().size(), 3u);
  const Json messages = run.fake.requests()[2].json()["messages"];
  // System, user, then an assistant and tool pair for each of the two replies.
  ASSERT_EQ(messages.size(), 6u);
  // The reasoning is sent back after the calls, under the same member name.
  EXPECT_EQ(messages[2].dump(), R"({"role":"assistant","content":"","tool_calls":)" +
                                    first["choices"][0]["message"]["tool_calls"].dump() +
                                    R"(,"reasoning_content":"Read it first."})");
  // A reply without reasoning adds no such member.
  EXPECT_FALSE(messages[4].contains("reasoning_content")) << messages[4].dump();
}

TEST(AgentLoop, ALocalModelsLeadingThoughtIsNeitherShownNorSentBack) {
  AgentRun run;
  write_file(run.project / "small.txt", "tiny");
  run.fake.push({FakeReply::json(200, openai_completion_body("<think>Maybe read it?</think>\nReading.",
                                                             {{"call_0", "read_file", R"({"path":"small.txt"})"}})),
                 openai_completion("<think>done now</think>All set.")});
  ASSERT_TRUE(run.loop());

  ASSERT_EQ(run.fake.requests().size(), 2u);
  // The leading think block and the newline after it are removed from what is sent back.
  EXPECT_EQ(run.fake.requests()[1].json()["messages"][2]["content"], "Reading.");
  std::vector<std::string> said;
  for (const auto& e : run.sink.payloads())
    if (e["kind"] == "assistant") said.push_back(e["content"]);
  // The same removal applies to what the UI is shown, with or without calls.
  EXPECT_EQ(said, (std::vector<std::string>{"Reading.", "All set."}));
}

TEST(AgentLoop, UnexpectedReplyShapesCountAsAnEmptyReplyThatSucceeds) {
  // Bodies with no choices, an empty choice list, a non-object message, mistyped content and
  // calls, and whitespace content with no calls.
  for (const Json& body : {Json::object(), Json{{"choices", Json::array()}}, Json{{"choices", {{{"message", 3}}}}},
                           Json{{"choices", {{{"message", {{"content", 7}, {"tool_calls", "x"}}}}}}},
                           Json{{"choices", {{{"message", {{"content", "  "}, {"tool_calls", Json::array()}}}}}}}}) {
    SCOPED_TRACE(body.dump());
    AgentRun run;
    run.fake.push(FakeReply::json(200, body));
    run.task();
    std::vector<std::string> expected = {"done"};
    // White space is text: it is shown.
    if (body.dump().find("\"  \"") != std::string::npos) expected = {"assistant", "done"};
    // Each shape ends the task with done; only the whitespace text adds an assistant event.
    EXPECT_EQ(run.sink.kinds(), expected);
  }
}

}  // namespace
}  // namespace zorv::agent
