// An agent task from the UI's side: worker_start through the dispatcher on a fixture project, the
// model scripted on the loopback provider, approvals answered through worker_respond from another
// thread, and the stream the UI receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include "store/settings.h"
#include "platform/clock.h"
#include "support/app_fixture.h"
#include "support/fake_provider.h"
#include "support/fake_tools.h"
#include "toolchain/snapshot.h"

namespace zorv::worker {
namespace {

using namespace std::chrono_literals;
using testing::AppFixture;
using testing::FakeProvider;
using testing::openai_stream;
using testing::RecordedEvent;
using testing::TempDir;
using testing::write_file;

// Points the settings at the fake provider with a test key and model. It also stores a toolchain
// snapshot taken now that lists one tool, so tasks find a configured provider and a recorded
// environment.
void configure_provider(AppFixture& app, const FakeProvider& fake) {
  auto& state = app.ctx().state;
  ASSERT_TRUE(put_setting(state, "ai.base_url", fake.base_url()).has_value());
  ASSERT_TRUE(put_setting(state, "ai.api_key", "sk-test").has_value());
  ASSERT_TRUE(put_setting(state, "ai.model", "deepseek-chat").has_value());
  toolchain::save_env_snapshot(state, {.tools = {{"Git", true, "git version 2", "/usr/bin/git"}},
                                       .captured_at = platform::unix_now_secs()});
}

// Keeps only this task's worker events, in recorded order, since the sink may hold events of other
// tasks.
std::vector<Json> worker_events(const AppFixture& app, const std::string& task_id) {
  std::vector<Json> out;
  for (const auto& e : const_cast<AppFixture&>(app).sink().named("worker-event")) {
    if (e.payload["task_id"] == task_id) out.push_back(e.payload);
  }
  return out;
}

// One entry per block: consecutive events of the same type and id collapse.
std::vector<std::string> blocks(const std::vector<Json>& events) {
  std::vector<std::string> out;
  Json last_id;
  std::string last_type;
  // Events without an id compare as a null Json. So consecutive text deltas collapse into one
  // text, and a tool's running and done updates under one id collapse into one tool entry.
  for (const auto& e : events) {
    const std::string type = e["type"];
    const Json id = e.contains("id") ? e["id"] : Json();
    if (!out.empty() && type == last_type && id == last_id) continue;
    out.push_back(type);
    last_type = type;
    last_id = id;
  }
  return out;
}

TEST(WorkerStart, ReadPatchRunCompleteEndToEnd) {
  AppFixture app;
  FakeProvider fake;
  configure_provider(app, fake);
  TempDir project;
  write_file(project / "lib/main.dart", "void main() {\n  print('hello');\n}\n");
  write_file(project / "pubspec.yaml", "name: demo\ndependencies:\n  flutter:\n    sdk: flutter\n");

  // Four scripted replies, one per model request in order: the text with the read_file call, the
  // patch, the command and the completion.
  fake.push({openai_stream({"I'll read ", "the entry point.\n", "<read_file>\n<path>lib/main.dart</path>\n</read_file>"}),
             openai_stream({"<replace_in_file>\n<path>lib/main.dart</path>\n<diff>\n------- SEARCH\n  print('hello');\n"
                            "=======\n  print('hello, zorv');\n+++++++ REPLACE\n</diff>\n</replace_in_file>"}),
             openai_stream({"<execute_command>\n<command>grep -c zorv lib/main.dart</command>\n"
                            "<requires_approval>false</requires_approval>\n</execute_command>"}),
             openai_stream({"<attempt_completion>\n<result>Greeting updated.</result>\n</attempt_completion>"})});

  const auto reply = app.call("worker_start", {{"projectPath", project.path().string()}, {"prompt", "Change the greeting"}});
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  const std::string task_id = reply.value;

  // The UI approves each pending call from its own thread, as the user clicking Approve would.
  std::jthread approver([&] {
    // Two approvals are expected, for the patch and the command. Each waits until there are more
    // pending_approval events than approvals sent, so every approval answers a new request.
    std::size_t approved = 0;
    while (approved < 2) {
      const bool seen = app.sink().wait_for(
          [&](const std::vector<RecordedEvent>& evs) {
            std::size_t pending = 0;
            for (const auto& e : evs) pending += e.payload.value("status", "") == "pending_approval";
            return pending > approved;
          },
          10s);
      // Returning on a timeout or a failed respond lets the join below finish instead of hanging.
      if (!seen) return;
      const auto r = app.call("worker_respond", {{"taskId", task_id}, {"response", {{"type", "approve"}}}});
      if (!r.ok || r.value != true) return;
      ++approved;
    }
  });

  // Waits up to 20 s for the done event, which closes the stream after the completion.
  ASSERT_TRUE(app.sink().wait_for(
      [&](const std::vector<RecordedEvent>& evs) {
        for (const auto& e : evs) if (e.payload.value("type", "") == "done") return true;
        return false;
      },
      20s));
  approver.join();

  EXPECT_EQ(testing::read_file(project / "lib/main.dart"), "void main() {\n  print('hello, zorv');\n}\n");
  const auto events = worker_events(app, task_id);
  // The collapsed blocks are the opening text, three tool calls, the completion and done.
  EXPECT_EQ(blocks(events), (std::vector<std::string>{"text", "tool", "tool", "tool", "completion", "done"}));

  std::vector<std::string> statuses;
  for (const auto& e : events) {
    if (e["type"] == "tool") statuses.push_back(e["name"].get<std::string>() + ":" + e["status"].get<std::string>());
  }
  // read_file runs without approval, while the patch and the command each wait in pending_approval
  // before running.
  EXPECT_EQ(statuses, (std::vector<std::string>{"read_file:running", "read_file:done", "replace_in_file:pending_approval",
                                                "replace_in_file:running", "replace_in_file:done",
                                                "execute_command:pending_approval", "execute_command:running",
                                                "execute_command:done"}));
  EXPECT_EQ(events.front()["content"], "I'll read ");
  // The last three events are the command's done, the completion and done, so size minus 3 is the
  // command result. grep -c prints 1 for the single matching line.
  const auto& command_done = events[events.size() - 3];
  EXPECT_NE(command_done["output"].get<std::string>().find("1"), std::string::npos) << command_done.dump();
  EXPECT_EQ(events[events.size() - 2]["result"], "Greeting updated.");
  // The command's result went back to the model as the fourth request's last message.
  const auto last = fake.requests().at(3).json()["messages"].back()["content"].get<std::string>();
  EXPECT_TRUE(last.starts_with("[execute_command] Result:\n")) << last;
}

TEST(WorkerStart, FailureReachesTheStreamAsErrorThenDone) {
  AppFixture app;
  FakeProvider fake;
  configure_provider(app, fake);
  // The provider's first request fails with 401, so the task ends without any model output.
  fake.push(testing::FakeReply::json(401, {{"error", {{"message", "bad key"}}}}));
  TempDir project;
  const auto reply = app.call("worker_start", {{"projectPath", project.path().string()}, {"prompt", "x"}});
  ASSERT_TRUE(reply.ok);
  const std::string task_id = reply.value;
  ASSERT_TRUE(app.sink().wait_for(
      [&](const std::vector<RecordedEvent>& evs) {
        for (const auto& e : evs) if (e.payload.value("type", "") == "done") return true;
        return false;
      },
      10s));
  const auto events = worker_events(app, task_id);
  // Exactly two events: the error, carrying the HTTP status and the provider's message, and then
  // done.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].dump(),
            R"({"task_id":")" + task_id + R"(","type":"error","message":"Provider error (401 Unauthorized): bad key"})");
  EXPECT_EQ(events[1]["type"], "done");
}

// A chat's follow-up quotes the earlier exchanges before what the user wrote now; the memory keeps
// what was asked this time, not the quote, whose credential lines the earlier task stored already.
TEST(WorkerStart, AFollowUpIsRememberedByItsOwnRequest) {
  AppFixture app;
  FakeProvider fake;
  configure_provider(app, fake);
  fake.push(openai_stream({"<attempt_completion>\n<result>Renamed it.</result>\n</attempt_completion>"}));
  TempDir project;
  const std::string quote = "Earlier in this chat (oldest first):\n\nRequest:\nAdd a login screen\n"
                            "api key: {{vault:API_KEY}}\n\nResult:\n" + std::string(500, 'x') + "\n\n---\n\n"
                            "The new request, which may refer to the exchanges above:\n\n";
  // prompt carries the quoted history plus the new text for the model, while request carries only
  // the new text.
  const auto reply = app.call("worker_start", {{"projectPath", project.path().string()},
                                               {"prompt", quote + "Rename its button to Sign in"},
                                               {"request", "Rename its button to Sign in"},
                                               {"chatId", "c1"}});
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  ASSERT_TRUE(app.sink().wait_for(
      [&](const std::vector<RecordedEvent>& evs) {
        for (const auto& e : evs) if (e.payload.value("type", "") == "done") return true;
        return false;
      },
      10s));
  // The model still read the quote.
  EXPECT_NE(fake.requests().at(0).json()["messages"].back()["content"].get<std::string>().find("Add a login screen"),
            std::string::npos);
  const auto listed = app.call("memory_list", {{"projectPath", project.path().string()}});
  ASSERT_TRUE(listed.ok) << listed.value.dump();
  std::vector<std::string> texts;
  for (const auto& m : listed.value) texts.push_back(m["text"]);
  // Sorted so the check does not depend on the order memory_list returns. The remembered request
  // is the new text alone, without the quote or its vault line.
  std::ranges::sort(texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"Outcome: Renamed it.", "User asked: Rename its button to Sign in"}));
}

TEST(WorkerStart, ClosingTheAppStopsTheCommandAnAgentTaskRuns) {
  AppFixture app;
  FakeProvider fake;
  configure_provider(app, fake);
  TempDir project;
  write_file(project / "pubspec.yaml", "name: demo\n");
  // The script writes its own pid and then execs sleep, so that pid belongs to the long-running
  // process the app must stop.
  write_file(project / "slow.sh", "echo $$ > pid.txt\nexec /bin/sleep 300\n");
  fake.push(openai_stream({"<execute_command>\n<command>sh slow.sh</command>\n"
                           "<requires_approval>false</requires_approval>\n</execute_command>"}));
  const auto reply = app.call("worker_start", {{"projectPath", project.path().string()}, {"prompt", "Run it"}, {"autoApprove", true}});
  ASSERT_TRUE(reply.ok) << reply.value.dump();

  std::string pid_text;
  // Polls up to 600 times at 50 ms, about 30 s, until pid.txt holds a complete line.
  for (int i = 0; i < 600 && (pid_text = testing::read_file(project / "pid.txt")).find('\n') == std::string::npos; ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_NE(pid_text.find('\n'), std::string::npos) << "the command never started";
  const pid_t pid = std::stoi(pid_text);
  ASSERT_FALSE(testing::process_gone_or_zombie(pid));

  // Shutdown must end the running command, not just the task. A zombie counts as gone because it
  // has already exited.
  app.ctx().stop_for_exit(60s);
  EXPECT_TRUE(testing::process_gone_or_zombie(pid)) << "the agent's command outlived the app";
  // If the process survived, it is killed so it does not outlive the test.
  if (!testing::process_gone_or_zombie(pid)) ::kill(pid, SIGKILL);
}

}  // namespace
}  // namespace zorv::worker
