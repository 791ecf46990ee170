/*
 * Tests the zorv-invoke executable as a separate process. run_tool builds a shell line that enters
 * a temp folder, sets the in-house key and base URL from the test deployment, points the tool at a
 * data folder inside that temp folder and feeds it a stdin file. It collects the exit status and
 * parses each newline-terminated line of stdout as JSON. Runs that share one TempDir share one
 * data folder, so settings written by one run are seen by the next. The tests cover a command
 * given as an argument, a batch of commands read from stdin, streamed worker events, and a flood
 * of log events ahead of a reply.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include <fmt/format.h>

#include "support/app_fixture.h"
#include "support/fake_provider.h"
#include "support/fake_tools.h"
#include "test_paths.h"

namespace zorv {
namespace {

// status stays -1 when popen fails or the process did not exit normally, for example when it was
// killed by a signal.
struct ToolRun {
  int status = -1;
  std::vector<Json> lines;
};

// Runs zorv-invoke through the shell in a temp folder, with test deployment values in its environment.
ToolRun run_tool(const testing::TempDir& tmp, const std::string& args, const std::string& stdin_text = "",
                 const std::string& extra_env = "") {
  const Deployment d = testing::test_deployment();
  // stdin is always redirected from this file, even when it is empty, so the tool reads end of
  // input at once.
  testing::write_file(tmp / "stdin.txt", stdin_text);
  // args and extra_env go into the shell line unquoted, so callers wrap their JSON in single
  // quotes themselves; ZORV_INVOKE_BIN joins the neighbouring literals at compile time.
  const std::string cmd = "cd '" + tmp.path().string() + "' && env " + extra_env + " ZORV_INHOUSE_API_KEY='" + d.inhouse_api_key +
                          "' ZORV_INHOUSE_BASE_URL='" + d.inhouse_base_url + "' '" ZORV_INVOKE_BIN "' --data-dir '" +
                          (tmp / "data").string() + "' " + args + " < stdin.txt";
  ToolRun run;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return run;
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int st = ::pclose(p);
  // WEXITSTATUS is read only after WIFEXITED shows a normal exit.
  run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::size_t start = 0;
  // Each complete line is parsed as one JSON value; a trailing fragment without '\n' is never
  // parsed.
  for (std::size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
    run.lines.push_back(Json::parse(out.substr(start, nl - start)));
  return run;
}

TEST(InvokeTool, RunsCommandsAsARealProcess) {
  testing::TempDir tmp;
  const Deployment d = testing::test_deployment();

  const ToolRun first = run_tool(tmp, "get_settings");
  EXPECT_EQ(first.status, 0);
  ASSERT_EQ(first.lines.size(), 1u);
  // With no stored settings, the reply is built from the deployment's key and base URL, provider
  // zorv and model zorv-k2.
  EXPECT_EQ(first.lines[0], Json::parse(R"({"ok":true,"value":{
      "ai.api_key":")" + d.inhouse_api_key + R"(","ai.base.zorv":")" + d.inhouse_base_url + R"(",
      "ai.base_url":")" + d.inhouse_base_url + R"(","ai.defmodel.zorv":"zorv-k2",
      "ai.key.zorv":")" + d.inhouse_api_key + R"(","ai.model":"zorv-k2","ai.provider":"zorv"}})"));

  const ToolRun unknown = run_tool(tmp, "no_such_command");
  EXPECT_EQ(unknown.status, 1);
  ASSERT_EQ(unknown.lines.size(), 1u);
  EXPECT_EQ(unknown.lines[0], Json::parse(R"({"ok":false,"error":"Command no_such_command not found"})"));

  // With no command argument, commands are read from stdin, one JSON object per line: four lines,
  // one of them blank, give three replies. The missing "value" fails the third, so the exit status
  // is 1, yet the first two are still answered.
  const ToolRun lines = run_tool(tmp, "",
                             R"({"cmd":"set_setting","args":{"key":"ai.model","value":"m2"}})"
                             "\n\n"
                             R"({"cmd":"chats_list","args":{"projectPath":"/p"}})"
                             "\n"
                             R"({"cmd":"set_setting","args":{"key":"ai.model"}})"
                             "\n");
  EXPECT_EQ(lines.status, 1);
  ASSERT_EQ(lines.lines.size(), 3u);
  EXPECT_EQ(lines.lines[0], Json::parse(R"({"ok":true,"value":null})"));
  EXPECT_EQ(lines.lines[1], Json::parse(R"({"ok":true,"value":[]})"));
  EXPECT_EQ(lines.lines[2]["error"],
            "invalid args `value` for command `set_setting`: command set_setting missing required key value");

  // The model set in the batch above persists in the shared data folder.
  const ToolRun after = run_tool(tmp, "get_settings");
  EXPECT_EQ(after.lines.at(0)["value"]["ai.model"], "m2");
}

// A streamed text is printed as the pieces it grows by, each with the byte where it starts; the
// block's final event is whole.
TEST(InvokeTool, PrintsStreamedTextsAsTheirPieces) {
  using testing::openai_reasoning;
  using testing::openai_text;
  testing::TempDir tmp;
  std::filesystem::create_directories(tmp / "project");
  testing::FakeProvider fake;
  fake.push(testing::FakeReply::sse(
      {openai_reasoning("Thin"), openai_reasoning("k."), openai_text("Hel"), openai_text("lo w\u00f6rld"),
       openai_text("\n<attempt_completion><result>ok</result></attempt_completion>")}));
  // These three settings point the tool at the fake provider.
  for (const auto& [key, value] :
       {std::pair{"ai.base_url", fake.base_url()}, {"ai.api_key", "sk-test"}, {"ai.model", "deepseek-chat"}}) {
    ASSERT_EQ(run_tool(tmp, "set_setting '" + Json{{"key", key}, {"value", value}}.dump() + "'").status, 0);
  }
  const Json start = {{"projectPath", (tmp / "project").string()}, {"prompt", "hi"}, {"autoApprove", true}};
  const ToolRun run = run_tool(tmp, "--wait 30 worker_start '" + start.dump() + "'");
  ASSERT_EQ(run.status, 0);
  ASSERT_GE(run.lines.size(), 1u);
  // The first line is the reply, which carries the task id; every later line is an event.
  const std::string id = run.lines[0]["value"];
  std::vector<std::string> events;
  for (std::size_t i = 1; i < run.lines.size(); ++i) {
    Json line = run.lines[i];
    ASSERT_EQ(line["payload"]["task_id"], id);
    // task_id is checked and then erased, so the comparison does not depend on the generated id.
    line["payload"].erase("task_id");
    events.push_back(line.dump());
  }
  // Offsets are byte counts: "Thin" is 4 bytes, so "k." starts at 4; "Hel" is 3 bytes; "lo wörld"
  // is 9 bytes because ö takes 2 bytes, so the next piece starts at 3 + 9 = 12. Only the "\n"
  // before the completion tag is printed as text, and the final event is the whole text, without
  // that newline.
  EXPECT_EQ(events, (std::vector<std::string>{
                        R"({"event":"worker-event","payload":{"type":"reasoning","id":2,"content":"Thin"},"offset":0})",
                        R"({"event":"worker-event","payload":{"type":"reasoning","id":2,"content":"k."},"offset":4})",
                        R"({"event":"worker-event","payload":{"type":"text","id":1,"content":"Hel","partial":true},"offset":0})",
                        R"({"event":"worker-event","payload":{"type":"text","id":1,"content":"lo wörld","partial":true},"offset":3})",
                        R"({"event":"worker-event","payload":{"type":"text","id":1,"content":"\n","partial":true},"offset":12})",
                        R"({"event":"worker-event","payload":{"type":"text","id":1,"content":"Hello wörld","partial":false}})",
                        R"({"event":"worker-event","payload":{"type":"completion","id":3,"result":"ok"}})",
                        R"({"event":"worker-event","payload":{"type":"done"}})",
                    }));
}


// Events that come before a slow reply wait for it, but not without bound: a Flutter run's log
// flooding before its address goes out as it comes, and the reply follows it, nothing lost.
TEST(InvokeTool, AFloodBeforeTheReplyIsPrintedAsItComesAndNothingIsLost) {
  testing::TempDir tmp;
  testing::write_file(tmp / "project" / "pubspec.yaml", "name: app\n");
  testing::FakeTools tools;
  constexpr int kLines = 100000;
  // The fake flutter prints kLines log lines, then the serving address, then sleeps, so the run is
  // still alive when the reply is due.
  tools.add("flutter", fmt::format(R"(/usr/bin/awk 'BEGIN {{ for (i = 1; i <= {}; i++) printf "line %d: Compiling lib/screens/orders/order_list_screen.dart for the Web...\n", i }}'
echo "lib/main.dart is being served at http://127.0.0.1:9"
exec /bin/sleep 30)", kLines));
  const Json start = {{"projectPath", (tmp / "project").string()}, {"device", "web"}};
  // PATH holds only the fake tools, so "flutter" resolves to the script above.
  const ToolRun run = run_tool(tmp, "--wait 1 flutter_run_start '" + start.dump() + "'", "", "PATH='" + tools.path_value() + "'");
  ASSERT_EQ(run.status, 0);
  std::vector<std::size_t> replies;
  int next = 1;
  for (std::size_t i = 0; i < run.lines.size(); ++i) {
    const Json& line = run.lines[i];
    // Replies carry "ok"; events do not.
    if (line.contains("ok")) {
      replies.push_back(i);
      continue;
    }
    const std::string text = line["payload"].value("line", "");
    // Only log-phase lines that start with "line " are counted, and they must arrive numbered 1,
    // 2, 3 and so on, in order.
    if (text.starts_with("line ") && line["payload"].value("phase", "") == "log") {
      ASSERT_EQ(text.substr(0, text.find(':')), fmt::format("line {}", next)) << "lines lost or out of order";
      ++next;
    }
  }
  // next ends at kLines + 1 only if every log line arrived.
  EXPECT_EQ(next, kLines + 1);
  ASSERT_EQ(replies.size(), 1u);
  // rfind with position 0 tests for a prefix, so any port is accepted.
  EXPECT_EQ(run.lines[replies[0]]["value"]["url"].get<std::string>().rfind("http://127.0.0.1:", 0), 0u) << run.lines[replies[0]];
  // More than the events held for a reply came before it: they were printed first.
  EXPECT_GT(replies[0], 0u);
}

}  // namespace
}  // namespace zorv
