// A task from the UI's side and its ends: start_agent_task and cancel_agent_task through the real
// dispatcher, the provider settings it reads, a cancel at each point where the task can be waiting,
// and the application's teardown.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "agent/commands.h"
#include "agent_fixture.h"
#include "store/settings.h"
#include "support/fake_tools.h"

namespace zorv::agent {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::AppFixture;
using testing::FakeProvider;
using testing::FakeReply;
using testing::openai_completion;
using testing::RecordedEvent;
using testing::TempDir;

// Compared as a dumped string, so the keys must appear in this order (task_id, kind, content) with
// exactly these values.
const std::string kCancelled = R"({"task_id":"t1","kind":"error","content":"Cancelled by user"})";

// Points the app's stored provider settings at the loopback fake with key sk-test. An ASSERT
// inside this void helper returns only from the helper, so a failed write does not stop the
// calling test.
void configure_provider(AppFixture& app, const FakeProvider& fake) {
  auto& state = app.ctx().state;
  ASSERT_TRUE(put_setting(state, "ai.base_url", fake.base_url()));
  ASSERT_TRUE(put_setting(state, "ai.api_key", "sk-test"));
  ASSERT_TRUE(put_setting(state, "ai.model", "deepseek-chat"));
}

// Keeps only this task's payloads, in the order the sink recorded them. Events of other tasks are
// dropped.
std::vector<Json> task_events(testing::RecordingSink& sink, const std::string& task_id) {
  std::vector<Json> out;
  for (const auto& e : sink.named(kAgentEventName))
    if (e.payload["task_id"] == task_id) out.push_back(e.payload);
  return out;
}

// Waits for the task's closing event ("done" or "error"); false when none came within the bound.
bool wait_closed(testing::RecordingSink& sink, const std::string& task_id, std::chrono::milliseconds bound = 20s) {
  // The predicate sees the whole recorded list on each check. Either closing kind ends the wait,
  // so a cancelled task, which closes with "error", counts as closed.
  return sink.wait_for(
      [&](const std::vector<RecordedEvent>& evs) {
        for (const auto& e : evs)
          if (e.payload.value("task_id", "") == task_id &&
              (e.payload.value("kind", "") == "done" || e.payload.value("kind", "") == "error"))
            return true;
        return false;
      },
      bound);
}

// Unlike wait_closed, this matches the kind on any task's event and uses the sink's default bound.
// The tests that use it run one task, so the first "tool_call" belongs to that task.
bool wait_kind(testing::RecordingSink& sink, std::string_view kind) {
  return sink.wait_for([&](const std::vector<RecordedEvent>& evs) {
    for (const auto& e : evs)
      if (e.payload.value("kind", "") == kind) return true;
    return false;
  });
}

// Reduces events to their kinds in order, so a whole sequence can be checked with one EXPECT_EQ.
std::vector<std::string> kinds(const std::vector<Json>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e["kind"]);
  return out;
}

// Polls for the file the shell writes with "echo $$", for at most 3000 × 10 ms = 30 s. Because the
// command then execs sleep, the pid is the sleeping process itself. If the file is still empty,
// stoi throws and the test fails.
pid_t read_pid(const fs::path& file) {
  for (int i = 0; i < 3000 && testing::read_file(file).empty(); ++i) std::this_thread::sleep_for(10ms);
  return static_cast<pid_t>(std::stoi(testing::read_file(file)));
}

// The pid is streamed into the failure message so a surviving process can be identified.
void expect_gone(pid_t pid) { EXPECT_TRUE(testing::wait_gone_or_zombie(pid)) << pid; }

TEST(StartAgentTask, WritesANoteThenEndsWithDone) {
  AppFixture app;
  FakeProvider fake;
  configure_provider(app, fake);
  TempDir project;
  fake.push({openai_completion("", {{"call_1", "write_file", R"({"path":"notes/hello.txt","content":"hello"})"}}),
             openai_completion("Wrote the note.")});

  const Reply reply = app.call("start_agent_task", {{"projectPath", project.path().string()}, {"prompt", "write a note"}});
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  const std::string task_id = reply.value;
  EXPECT_EQ(task_id.size(), 36u);
  ASSERT_TRUE(wait_closed(app.sink(), task_id));

  const auto events = task_events(app.sink(), task_id);
  // A tool call is announced before its result, and the closing assistant text comes before
  // "done". For write_file the call's content is the path plus the content length: "hello" gives 5
  // chars.
  EXPECT_EQ(kinds(events), (std::vector<std::string>{"tool_call", "tool_result", "assistant", "done"}));
  EXPECT_EQ(events[0]["content"], "notes/hello.txt (5 chars)");
  EXPECT_EQ(testing::read_file(project / "notes/hello.txt"), "hello");
  // The key stored by configure_provider reaches the provider as a bearer token.
  EXPECT_EQ(fake.requests().at(0).header("authorization"), "Bearer sk-test");
  // The closing event can arrive before the runtime has finished the task's work, so the test
  // waits for idle before checking that the task's entry is gone.
  app.ctx().runtime.wait_idle(10s);
  EXPECT_EQ(app.ctx().agent_tasks.size(), 0u);
}

TEST(StartAgentTask, ProviderSettingsWithTheirFallbacks) {
  FakeProvider fake;
  Deployment d = testing::test_deployment();
  // Fallback cases also send to the fake, so their requests can be inspected too.
  d.default_provider_base_url = fake.base_url();
  const std::string fallback_key = "Bearer " + d.default_provider_key;
  struct Case {
    std::string name;
    std::string api_key, base_url, model;  // stored values ("" stores an empty text)
    std::string sent_model, sent_auth;
  };
  // "as stored" sends the values as given, and the trailing slash still yields the path
  // /chat/completions. "blanks" replaces whitespace-only values with deepseek-chat and the
  // deployment key. Both in-house cases switch to deepseek-reasoner and the deployment key. In the
  // first, the request still reaches the fake although the stored URL is unresolvable, so the
  // default URL was used.
  const std::vector<Case> cases = {
      {"as stored", "sk-a", fake.base_url() + "/", "m1", "m1", "Bearer sk-a"},
      {"blanks", "  ", " ", "", "deepseek-chat", fallback_key},
      {"in-house model", "sk-a", "http://elsewhere.invalid", "zorv-k2", "deepseek-reasoner", fallback_key},
      {"in-house server", "sk-a", fake.base_url() + "/zorv-serve", "m1", "deepseek-reasoner", fallback_key},
  };
  // Each case gets a fresh app but all cases share one fake. That is why the requests are counted
  // from `before` rather than from zero.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppFixture app(d);
    auto& state = app.ctx().state;
    ASSERT_TRUE(put_setting(state, "ai.api_key", c.api_key));
    ASSERT_TRUE(put_setting(state, "ai.base_url", c.base_url));
    ASSERT_TRUE(put_setting(state, "ai.model", c.model));
    const std::size_t before = fake.requests().size();
    fake.push(openai_completion("hi"));
    TempDir project;
    const Reply reply = app.call("start_agent_task", {{"projectPath", project.path().string()}, {"prompt", "p"}});
    ASSERT_TRUE(reply.ok) << reply.value.dump();
    ASSERT_TRUE(wait_closed(app.sink(), reply.value));
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().path, "/chat/completions");
    EXPECT_EQ(requests.back().json()["model"], c.sent_model);
    EXPECT_EQ(requests.back().header("authorization"), c.sent_auth);
  }
}

// With the settings unreadable, the start fails with the lock's message before any task is
// registered or any runtime work begins.
TEST(StartAgentTask, AnUnreadableSettingRejectsAndStartsNothing) {
  AppFixture app;
  testing::poison_db_lock(app.ctx().state);
  TempDir project;
  const Reply reply = app.call("start_agent_task", {{"projectPath", project.path().string()}, {"prompt", "p"}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, Json({{"message", "db lock poisoned"}}));
  EXPECT_EQ(app.ctx().agent_tasks.size(), 0u);
  EXPECT_EQ(app.ctx().runtime.active(), 0u);
}

// An unknown or empty id is not an error: the reply is ok with null, the same shape as a
// successful cancel.
TEST(CancelAgentTask, UnknownIdsReplyNull) {
  AppFixture app;
  for (const char* id : {"nope", ""}) {
    SCOPED_TRACE(id);
    const Reply r = app.call("cancel_agent_task", {{"taskId", id}});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.value, nullptr);
  }
}

TEST(CancelAgentTask, StopsASleepingCommandAndItsGroup) {
  AppFixture app;
  FakeProvider fake;
  configure_provider(app, fake);
  TempDir project;
  // The second reply is queued but must never be requested, because the cancel ends the task while
  // the command sleeps.
  fake.push({openai_completion("", {{"c1", "run_command", R"({"command":"echo $$ > pid; exec sleep 600"})"}}),
             openai_completion("never asked")});
  const Reply reply = app.call("start_agent_task", {{"projectPath", project.path().string()}, {"prompt", "p"}});
  ASSERT_TRUE(reply.ok);
  const std::string task_id = reply.value;
  ASSERT_TRUE(wait_kind(app.sink(), "tool_call"));
  const pid_t pid = read_pid(project / "pid");

  const Reply cancel = app.call("cancel_agent_task", {{"taskId", task_id}});
  EXPECT_EQ(cancel.value, nullptr);
  ASSERT_TRUE(wait_closed(app.sink(), task_id));
  const auto events = task_events(app.sink(), task_id);
  EXPECT_EQ(kinds(events), (std::vector<std::string>{"tool_call", "error"}));
  EXPECT_EQ(events.back()["content"], "Cancelled by user");
  // Only the first completion was requested, so the cancelled command's result was never sent back
  // to the model.
  EXPECT_EQ(fake.requests().size(), 1u);
  // The 600 s sleep must have been killed, not left running after the task closed.
  expect_gone(pid);
}

TEST(AgentCancel, BeforeTheNextCallOfAReply) {
  AgentRun run;
  run.fake.push({openai_completion("", {{"c1", "write_file", R"({"path":"a.txt","content":"a"})"},
                                        {"c2", "write_file", R"({"path":"b.txt","content":"b"})"}}),
                 openai_completion("never asked")});
  // The cancel is raised right after the first of the two calls in one reply. The second call must
  // not run: a.txt exists and b.txt does not.
  run.sink.on_event([&](const Json& e) {
    if (e["kind"] == "tool_result") run.cancel->store(true);
  });
  run.task();
  EXPECT_EQ(run.sink.kinds(), (std::vector<std::string>{"tool_call", "tool_result", "error"}));
  EXPECT_EQ(run.sink.payloads().back().dump(), kCancelled);
  EXPECT_TRUE(fs::exists(run.project / "a.txt"));
  EXPECT_FALSE(fs::exists(run.project / "b.txt"));
  EXPECT_EQ(run.fake.requests().size(), 1u);
}

TEST(AgentCancel, WhileTheReplyHeadIsDelayed) {
  AgentRun run;
  FakeReply slow = openai_completion("too late");
  // The 600 s delay far exceeds the 20 s wait below, so only an honoured cancel lets the task
  // finish in time.
  slow.head_delay = 600s;
  run.fake.push(slow);
  // The cancel is raised while the task is waiting for the response head.
  run.fake.on_request([&](const testing::RecordedRequest&) { run.cancel->store(true); });
  auto task = std::async(std::launch::async, [&] { run.task(); });
  const auto status = task.wait_for(20s);
  run.fake.stop();  // a task that missed the cancel is released instead of waiting out the delay
  ASSERT_EQ(status, std::future_status::ready);
  // No "assistant" event appears: the delayed reply is never read.
  EXPECT_EQ(run.sink.kinds(), (std::vector<std::string>{"error"}));
  EXPECT_EQ(run.sink.payloads().back().dump(), kCancelled);
}

TEST(AgentTaskTeardown, ClosingTheAppCancelsRunningTasks) {
  TempDir data;
  testing::RecordingSink sink;
  FakeProvider fake;
  TempDir project;
  fake.push({openai_completion("", {{"c1", "run_command", R"({"command":"echo $$ > pid; exec sleep 600"})"}}),
             openai_completion("never asked")});
  std::string task_id;
  {
    // The context lives only inside this block. Leaving the block tears the app down while the
    // command is still sleeping.
    auto ctx = setup_app(SetupOptions{testing::test_deployment(), data.path(), &sink});
    ASSERT_TRUE(ctx);
    AppContext& app = **ctx;
    ASSERT_TRUE(put_setting(app.state, "ai.base_url", fake.base_url()));
    ASSERT_TRUE(put_setting(app.state, "ai.model", "deepseek-chat"));
    // A task that missed the cancel would end by the time-out, then reply "done".
    auto started = start_agent_task(agent_services(app), {project.path().string(), "p"},
                                    AgentLoopOptions{.command_timeout = 30s});
    ASSERT_TRUE(started);
    task_id = *started;
    ASSERT_TRUE(wait_kind(sink, "tool_call"));
    (void)read_pid(project / "pid");
  }
  // The sink outlives the app, so the events recorded during teardown are still readable here.
  const auto events = task_events(sink, task_id);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["kind"], "error");
  EXPECT_EQ(events.back()["content"], "Cancelled by user");
  // The pid file is still on disk after teardown, so it is read again to check that the process
  // ended.
  expect_gone(read_pid(project / "pid"));
}

}  // namespace
}  // namespace zorv::agent
