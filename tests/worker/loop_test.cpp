// The worker loop end to end: the real prompt, the loopback fake provider speaking the OpenAI wire, the
// real executor on a temp project, and the events as the UI would receive them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/resources.h"
#include "base/template.h"
#include "memory/store.h"
#include "platform/clock.h"
#include "store/settings.h"
#include "store/state.h"
#include "support/task_fixture.h"
#include "support/fake_provider.h"
#include "toolchain/snapshot.h"
#include "worker/history.h"
#include "worker/loop.h"
#include "worker/runtime.h"

namespace zorv::worker {
namespace {

using namespace std::chrono_literals;
using testing::TaskFixture;
using testing::FakeProvider;
using testing::FakeReply;
using testing::openai_stream;
using testing::call;
using testing::reply;
using testing::complete;
using testing::TempDir;
using testing::write_file;

// The stop texts are pinned byte for byte by the resource test; here they are checked in place.
const std::string kStuck(resource_text("worker/stop_repeating.txt"));
const std::string kTooManyFailures(resource_text("worker/stop_failures.txt"));
const std::string kNoToolProtocol(resource_text("worker/stop_no_tool_call.txt"));
// The opening words of the reminder the loop sends back after a reply that holds no tool call.
constexpr std::string_view kReminderStart = "[ERROR] You did not use a tool in your previous response!";

// "<name>\n<param>value</param>\n</name>"

class LoopHarness {
 public:
  // auto_approve decides whether calls needing approval run at once or wait for respond_to_worker,
  // as the denial test shows by passing false.
  explicit LoopHarness(bool auto_approve = true) {
    // A fresh snapshot keeps the prompt from starting a background toolchain probe.
    toolchain::save_env_snapshot(app.state(), {.tools = {{"Git", true, "git version 2", "/usr/bin/git"}},
                                                   .captured_at = platform::unix_now_secs()});
    // The prompt's embedding goes to the fake too, which has no such endpoint: a local vector at once,
    // never a name lookup of the seeded provider.
    (void)put_setting(app.state(), "ai.api_key", "k");
    (void)put_setting(app.state(), "ai.base_url", fake.base_url());
    // The flags returned here go to every worker_loop call in run(); the destructor unregisters
    // the same task id.
    flags = register_worker_task(app.workers(), task_id, auto_approve);
    // Holds the one-line files the tests read; the "1 | alpha" and "1 | beta" results below come
    // from these contents.
    write_file(project / "a.txt", "alpha\n");
    write_file(project / "b.txt", "beta\n");
  }
  ~LoopHarness() { unregister_worker_task(app.workers(), task_id); }

  // Points the loop at the fake provider, with the same key as the settings written above.
  WorkerConfig config() const { return {.api_key = "k", .base_url = fake.base_url(), .model = "deepseek-chat"}; }

  // path defaults to the temp project; passing another lets tests give a missing folder or a
  // regular file.
  Status run(std::string prompt = "Do the task", bool plan_mode = false, std::string path = {},
             std::string chat_id = {}) {
    if (path.empty()) path = project.path().string();
    const WorkerTaskInputs in{task_id, config(), false, plan_mode, path, prompt, std::move(chat_id), ""};
    return worker_loop(app.services(), in, flags);
  }

  // Payloads of the worker-event events, in the order the sink recorded them.
  std::vector<Json> events() const {
    std::vector<Json> out;
    for (const auto& e : app.sink().named("worker-event")) out.push_back(e.payload);
    return out;
  }
  // "tool:running", "tool:done", "completion", …
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const auto& e : events()) {
      std::string k = e["type"];
      // Tool events carry their status in the kind, so running and done appear as separate
      // entries.
      if (k == "tool") k += ":" + e["status"].get<std::string>();
      out.push_back(k);
    }
    return out;
  }
  std::vector<std::string> telemetry() const {
    std::vector<std::string> out;
    // Telemetry payloads are plain strings such as agent_error or stuck_stop.
    for (const auto& e : app.sink().named("zorv://telemetry")) out.push_back(e.payload.get<std::string>());
    return out;
  }
  // The messages array of the n-th request the fake received, counting from zero; at() throws when
  // fewer requests were made.
  Json messages(std::size_t request) const { return fake.requests().at(request).json()["messages"]; }
  // For n >= 1 this is what the loop sent back after reply n - 1: tool results, a refusal, a
  // reminder or guidance.
  std::string last_user(std::size_t request) const { return messages(request).back()["content"]; }

  // Waits in another thread for the first event that matches, then runs `act`.
  std::jthread when(std::function<bool(const Json&)> match, std::function<void(const Json&)> act) {
    // The returned jthread joins when destroyed, so callers keep it in a local until run()
    // returns. A discarded temporary would block right there for up to ten seconds, before the run
    // even starts.
    return std::jthread([this, match = std::move(match), act = std::move(act)] {
      Json found;
      // The predicate scans the recorded events it is handed and keeps a copy of the first match
      // for act; if nothing matches within 10s, act is not called.
      const bool seen = app.sink().wait_for(
          [&](const std::vector<testing::RecordedEvent>& evs) {
            for (const auto& e : evs) {
              if (e.name == "worker-event" && match(e.payload)) {
                found = e.payload;
                return true;
              }
            }
            return false;
          },
          10s);
      if (seen) act(found);
    });
  }

  // mutable lets the const accessors above reach the sink.
  mutable TaskFixture app;
  TempDir project;
  FakeProvider fake;
  std::string task_id = "task-1";
  WorkerTaskFlags flags;
};

bool is_type(const Json& e, std::string_view type) { return e["type"] == type; }

TEST(WorkerLoop, MissingProjectFolderEndsBeforeAnyEventOrRequest) {
  LoopHarness h;
  const auto missing = (h.project / "nope").string();
  // A path that does not exist and, next, a path to a regular file are both rejected with the same
  // message form.
  const auto r = h.run("t", false, missing);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text, "Project path not found: " + missing);
  const auto file = (h.project / "a.txt").string();
  EXPECT_EQ(h.run("t", false, file).error().text, "Project path not found: " + file);
  // Both rejections happen before any event is emitted or any request reaches the fake.
  EXPECT_TRUE(h.app.sink().events().empty());
  EXPECT_TRUE(h.fake.requests().empty());
}

TEST(WorkerLoop, ReadThenCompleteFeedsTheResultBackAlone) {
  LoopHarness h;
  h.fake.push({reply("Reading.\n" + call("read_file", {{"path", "a.txt"}})), complete("All done.")});
  ASSERT_TRUE(h.run().has_value());

  const auto first = h.messages(0);
  // The first request carries only the system prompt and the task. The second adds the reply
  // verbatim as an assistant message and exactly one user message with the numbered result.
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0]["role"], "system");
  EXPECT_EQ(first[1]["content"], "<task>\nDo the task\n</task>");
  const auto second = h.messages(1);
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second[2]["role"], "assistant");
  EXPECT_EQ(second[2]["content"], "Reading.\n" + call("read_file", {{"path", "a.txt"}}));
  EXPECT_EQ(second[3]["content"], "[read_file] Result:\n1 | alpha\n");

  // Ids: the first turn's text and reasoning take 1 and 2, its call 3; the second turn 4, 5 and 6.
  const auto evs = h.events();
  std::vector<std::pair<std::string, std::uint64_t>> ids;
  for (const auto& e : evs) ids.emplace_back(e["type"], e["id"]);
  EXPECT_EQ(ids, (std::vector<std::pair<std::string, std::uint64_t>>{
                     {"text", 1}, {"text", 1}, {"tool", 3}, {"tool", 3}, {"completion", 6}}));
  // The completion event carries the text given to complete().
  EXPECT_EQ(evs.back()["result"], "All done.");
}

TEST(WorkerLoop, IdenticalCallsRunTwiceAreRefusedThriceAndStopOnTheSixth) {
  LoopHarness h;
  const auto read_a = call("read_file", {{"path", "a.txt"}});
  // Six identical replies, each reading a.txt with the same parameters.
  for (int i = 0; i < 6; ++i) h.fake.push(reply(read_a));
  const auto r = h.run();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text, kStuck);
  // Calls one and two run, three to five are refused, and the sixth ends the run without a seventh
  // request.
  EXPECT_EQ(h.fake.requests().size(), 6u);
  // Request i answers call number i (counting from one), so the count in the refusal is i - 1. It
  // keeps rising through refused attempts: 2, 3, then 4.
  for (std::size_t i : {3u, 4u, 5u}) {
    EXPECT_EQ(h.last_user(i), fill_template(resource_text("worker/repeat_refusal.txt"), {"read_file", std::to_string(i - 1)}));
    EXPECT_TRUE(h.last_user(i).starts_with("[read_file] You already ran this EXACT call " + std::to_string(i - 1) + " times"));
  }
  // Only the two runs emitted tool events; the refused calls used up ids 9, 12, 15 silently.
  EXPECT_EQ(h.kinds(), (std::vector<std::string>{"tool:running", "tool:done", "tool:running", "tool:done"}));
  // A stop for repetition sends no telemetry, unlike the failure and no-tool stops below.
  EXPECT_TRUE(h.telemetry().empty());
}

TEST(WorkerLoop, SameToolWithAnotherValueIsAnotherSignature) {
  LoopHarness h;
  for (int i = 0; i < 3; ++i) {
    // task_progress differs on each call, so no two calls share a signature and none is refused.
    h.fake.push(reply(call("read_file", {{"path", "a.txt"}, {"task_progress", std::to_string(i)}})));
  }
  h.fake.push(complete());
  ASSERT_TRUE(h.run().has_value());
  // The third call still gets a normal result rather than a refusal.
  EXPECT_EQ(h.last_user(3), "[read_file] Result:\n1 | alpha\n");
}

TEST(WorkerLoop, SixReadsInOneReplyAddGuidanceAndAWriteResetsTheStreak) {
  LoopHarness h;
  std::string six;
  // Alternates a.txt and b.txt with distinct task_progress values, so no read is refused as a
  // repeat.
  for (int i = 0; i < 6; ++i) six += call("read_file", {{"path", i % 2 ? "b.txt" : "a.txt"}, {"task_progress", std::to_string(i)}});
  std::string interrupted;
  for (int i = 0; i < 3; ++i) interrupted += call("read_file", {{"path", "a.txt"}, {"task_progress", "x" + std::to_string(i)}});
  interrupted += call("write_to_file", {{"path", "c.txt"}, {"content", "gamma"}});
  for (int i = 0; i < 3; ++i) interrupted += call("read_file", {{"path", "b.txt"}, {"task_progress", "y" + std::to_string(i)}});
  // The streak of three carries into the next reply, where a failed read neither counts nor breaks it.
  std::string with_failure = call("read_file", {{"path", "a.txt"}, {"task_progress", "z0"}});
  with_failure += call("read_file", {{"path", "missing.txt"}});
  for (int i = 1; i < 3; ++i) with_failure += call("read_file", {{"path", "b.txt"}, {"task_progress", "z" + std::to_string(i)}});
  h.fake.push({reply(six), reply(interrupted), reply(with_failure), complete()});
  ASSERT_TRUE(h.run().has_value());

  // Request 1 answers the six-read reply: results are separated by a blank line, and the guidance
  // follows the last of them.
  const auto first = h.last_user(1);
  EXPECT_TRUE(first.ends_with("\n\n" + fill_template(resource_text("worker/read_only_guidance.txt"), {"6"}))) << first;
  EXPECT_NE(first.find("[GUIDANCE] You have made 6 read-only steps"), std::string::npos);
  EXPECT_TRUE(first.starts_with("[read_file] Result:\n1 | alpha\n\n\n[read_file] Result:\n1 | beta\n\n\n"));
  // The write in the second reply resets the streak, so three reads before it and three after add
  // no guidance.
  EXPECT_EQ(h.last_user(2).find("[GUIDANCE]"), std::string::npos);
  // Three reads carried over plus the three successful reads of the third reply reach six again.
  EXPECT_TRUE(h.last_user(3).ends_with("\n\n" + fill_template(resource_text("worker/read_only_guidance.txt"), {"6"})));
  // The write in the middle of the second reply did run.
  EXPECT_EQ(testing::read_file(h.project / "c.txt"), "gamma");
}

TEST(WorkerLoop, FiveFailuresThenASuccessGoOnSixStop) {
  {
    LoopHarness h;
    std::string calls;
    for (int i = 0; i < 5; ++i) calls += call("read_file", {{"path", "missing" + std::to_string(i) + ".txt"}});
    // One successful read between two runs of five failures resets the failure count.
    calls += call("read_file", {{"path", "a.txt"}});
    for (int i = 5; i < 10; ++i) calls += call("read_file", {{"path", "missing" + std::to_string(i) + ".txt"}});
    h.fake.push({reply(calls), complete()});
    ASSERT_TRUE(h.run().has_value());
    // Neither run of five reaches the stop, so no telemetry is sent.
    EXPECT_TRUE(h.telemetry().empty());
  }
  {
    LoopHarness h;
    std::string calls;
    // Six failing reads in a row within one reply reach the stop.
    for (int i = 0; i < 6; ++i) calls += call("read_file", {{"path", "missing" + std::to_string(i) + ".txt"}});
    h.fake.push({reply(calls), complete()});
    const auto r = h.run();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text, kTooManyFailures);
    EXPECT_EQ(h.telemetry(), std::vector<std::string>{"agent_error"});
    // The stop comes while the first reply is handled, so the queued completion is never
    // requested.
    EXPECT_EQ(h.fake.requests().size(), 1u);
    // The sixth run still emitted its events before the stop.
    EXPECT_EQ(h.kinds().size(), 12u);
  }
}

TEST(WorkerLoop, ThreeRepliesWithoutACallStopAndACallInBetweenResets) {
  {
    LoopHarness h;
    // Plain text, an empty reply and a misspelled tag each count as a reply without a tool call.
    h.fake.push({reply("Hello there."), reply(""), reply("<read_fil>x</read_fil>")});
    const auto r = h.run();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text, kNoToolProtocol);
    EXPECT_EQ(h.telemetry(), std::vector<std::string>{"agent_error"});
    // Reminders follow the first two replies; the third ends the run without a fourth request.
    ASSERT_EQ(h.fake.requests().size(), 3u);
    EXPECT_TRUE(h.last_user(1).starts_with(kReminderStart));
    EXPECT_TRUE(h.last_user(2).ends_with("(This is an automated message — do not respond to it conversationally.)"));
    // The empty reply is kept in the history too.
    EXPECT_EQ(h.messages(2)[4]["content"], "");
  }
  {
    LoopHarness h;
    // The tool call after two plain replies resets the count, so the two plain replies after it do
    // not stop the run.
    h.fake.push({reply("one"), reply("two"), reply(call("read_file", {{"path", "a.txt"}})), reply("three"),
                 reply("four"), complete()});
    ASSERT_TRUE(h.run().has_value());
    EXPECT_TRUE(h.telemetry().empty());
  }
}

// Paths and edits as careless models write them: each call is answered with a result the model can
// act on, and the project holds exactly what a correct reading of the call would leave.
TEST(WorkerLoop, MisreadPathsAndEmptyEditsAreToldToTheModel) {
  struct Case {
    std::string name;
    std::string reply;
    std::string result_start;                      // the start of the model's next message
    std::vector<std::string> entries;              // the project's entries afterwards, sorted
  };
  // Only the start of each error is compared, through starts_with on the next message.
  const std::string escapes = "[write_to_file] Error: path escapes project root\nGuidance: That path is OUTSIDE";
  const std::string no_block = "[replace_in_file] Error: Malformed diff — no SEARCH/REPLACE block, so the file was not changed.";
  // Rejected calls leave the project with just the two files the harness wrote.
  const std::vector<std::string> untouched = {"a.txt", "b.txt"};
  // Backslashes in a relative path become folders (lib/src/c.txt) while the result echoes the path
  // as given; drive letters, with either slash, and ~ count as outside the project.
  const std::vector<Case> cases = {
      {"Windows separators name folders", call("write_to_file", {{"path", "lib\\src\\c.txt"}, {"content", "gamma"}}),
       "[write_to_file] Result:\nThe file lib\\src\\c.txt was written successfully.",
       {"a.txt", "b.txt", "lib", "lib/src", "lib/src/c.txt"}},
      {"a Windows drive is outside", call("write_to_file", {{"path", "C:\\Users\\me\\c.txt"}, {"content", "x"}}),
       escapes, untouched},
      {"a drive with forward slashes too", call("write_to_file", {{"path", "d:/c.txt"}, {"content", "x"}}), escapes,
       untouched},
      {"the home folder is outside", call("write_to_file", {{"path", "~/c.txt"}, {"content", "x"}}), escapes, untouched},
      {"a file read through Windows separators", call("read_file", {{"path", ".\\a.txt"}}),
       "[read_file] Result:\n1 | alpha\n", untouched},
      {"an empty diff", call("replace_in_file", {{"path", "a.txt"}, {"diff", ""}}), no_block, untouched},
      {"a unified diff", call("replace_in_file", {{"path", "a.txt"}, {"diff", "--- a/a.txt\n+++ b/a.txt\n@@ -1 +1 @@\n-alpha\n+omega"}}),
       no_block, untouched},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopHarness h;
    h.fake.push({reply(c.reply), complete()});
    ASSERT_TRUE(h.run().has_value());
    EXPECT_TRUE(h.last_user(1).starts_with(c.result_start)) << h.last_user(1);
    std::vector<std::string> entries;
    // Lists every file and folder under the project, relative and with / from generic_string,
    // whatever the native separator.
    for (const auto& e : std::filesystem::recursive_directory_iterator(h.project.path())) {
      const std::string rel = e.path().lexically_relative(h.project.path()).generic_string();
      // Entries starting with .zorv are left out of the comparison.
      if (!rel.starts_with(".zorv")) entries.push_back(rel);
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, c.entries);
    // Each case, the diff ones included, must leave a.txt exactly as the harness wrote it.
    EXPECT_EQ(testing::read_file(h.project / "a.txt"), "alpha\n");
  }
}

TEST(WorkerLoop, DenialWithFeedbackLetsLaterCallsOfTheReplyRun) {
  // With auto_approve false, each write waits for a response before it runs.
  LoopHarness h(/*auto_approve=*/false);
  h.fake.push({reply(call("write_to_file", {{"path", "c.txt"}, {"content", "x"}}) + call("read_file", {{"path", "a.txt"}})),
               reply(call("write_to_file", {{"path", "d.txt"}, {"content", "y"}})), complete()});
  // Both watchers start before run(); this one answers the first approval request, for c.txt, with
  // a rejection carrying feedback.
  auto answers = h.when([](const Json& e) { return is_type(e, "tool") && e["status"] == "pending_approval"; },
                        [&](const Json&) {
                          respond_to_worker(h.app.workers(), h.task_id,
                                            {.type = UserResponse::Type::Reject, .message = "use lib/ instead"});
                        });
  // This one passes over the c.txt request by its summary and rejects the d.txt write without a
  // message.
  auto second = h.when(
      [](const Json& e) { return is_type(e, "tool") && e["status"] == "pending_approval" && e["summary"] != "c.txt (1 lines)"; },
      [&](const Json&) {
        respond_to_worker(h.app.workers(), h.task_id, {.type = UserResponse::Type::Reject});
      });
  ASSERT_TRUE(h.run().has_value());
  // A rejected call does not stop the rest of the reply: the read after it still ran, and its
  // result follows the denial.
  EXPECT_EQ(h.last_user(1),
            "[write_to_file] The user denied this operation. Feedback: use lib/ instead\n\n[read_file] Result:\n1 | alpha\n");
  // Without feedback, the denial line ends after its first sentence.
  EXPECT_EQ(h.last_user(2), "[write_to_file] The user denied this operation.");
  EXPECT_FALSE(std::filesystem::exists(h.project / "c.txt"));
}

TEST(WorkerLoop, CompletionStopsTheReplysLaterCalls) {
  LoopHarness h;
  h.fake.push(reply(call("read_file", {{"path", "a.txt"}}) + call("attempt_completion", {{"result", "ok"}}) +
                    call("write_to_file", {{"path", "late.txt"}, {"content", "no"}})));
  ASSERT_TRUE(h.run().has_value());
  // attempt_completion ends the run at once: the write after it in the same reply never runs, and
  // no second request is made.
  EXPECT_EQ(h.kinds(), (std::vector<std::string>{"tool:running", "tool:done", "completion"}));
  EXPECT_FALSE(std::filesystem::exists(h.project / "late.txt"));
  EXPECT_EQ(h.fake.requests().size(), 1u);
}

TEST(WorkerLoop, PlanModeRespondEndsWithItsTextEvent) {
  LoopHarness h;
  h.fake.push(reply("Plan below.\n" + call("plan_mode_respond", {{"response", "## Goal\nA plan"}})));
  ASSERT_TRUE(h.run("Plan a login screen", /*plan_mode=*/true).has_value());
  const auto evs = h.events();
  ASSERT_FALSE(evs.empty());
  // The run ends with a non-partial text event holding the plan_mode_respond response, under id 3.
  EXPECT_EQ(evs.back().dump(), R"({"task_id":"task-1","type":"text","id":3,"content":"## Goal\nA plan","partial":false})");
  // Plan mode adds its own section to the system prompt.
  EXPECT_NE(h.messages(0)[0]["content"].get<std::string>().find("\n\n====\n\nPLAN MODE IS ACTIVE"), std::string::npos);
}

TEST(WorkerLoop, QuestionAnsweredFromAnotherThread) {
  LoopHarness h;
  h.fake.push({reply(call("ask_followup_question", {{"question", "Which flavor?"}, {"options", R"(["dev","prod"])"}}) +
                     call("ask_followup_question", {{"question", "Go on?"}, {"options", "dev, prod"}})),
               complete()});
  // Each watcher waits for its own question, so the answers arrive in order while the loop blocks
  // on each one.
  auto first = h.when([](const Json& e) { return is_type(e, "ask") && e["question"] == "Which flavor?"; },
                      [&](const Json&) {
                        respond_to_worker(h.app.workers(), h.task_id,
                                          {.type = UserResponse::Type::Answer, .text = "prod"});
                      });
  auto second = h.when([](const Json& e) { return is_type(e, "ask") && e["question"] == "Go on?"; },
                       [&](const Json&) {
                         respond_to_worker(h.app.workers(), h.task_id, {.type = UserResponse::Type::Approve});
                       });
  ASSERT_TRUE(h.run().has_value());
  const auto asks = h.events();
  // Options given as a JSON array string arrive as a list.
  EXPECT_EQ(asks[0].dump(), R"({"task_id":"task-1","type":"ask","id":3,"question":"Which flavor?","options":["dev","prod"]})");
  // Options given as a comma-separated string arrive as an empty list.
  EXPECT_EQ(asks[1]["options"], Json::array());
  // Approve answers a question with "Yes, proceed.", and both answers share one user message.
  EXPECT_EQ(h.last_user(1),
            "[ask_followup_question] Result:\n<answer>\nprod\n</answer>\n\n"
            "[ask_followup_question] Result:\n<answer>\nYes, proceed.\n</answer>");
}

TEST(WorkerLoop, QuestionRejectedWithFeedbackGoesOnAndAClosedChannelStops) {
  // Only worker_cancel cancels: the user's own feedback "cancelled" is an answer like any other.
  for (const std::string feedback : {"Not now", "cancelled"}) {
    SCOPED_TRACE(feedback);
    LoopHarness h;
    h.fake.push({reply(call("ask_followup_question", {{"question", "Q?"}})), complete()});
    auto rejecter = h.when([](const Json& e) { return is_type(e, "ask"); },
                           [&](const Json&) {
                             respond_to_worker(h.app.workers(), h.task_id,
                                               {.type = UserResponse::Type::Reject, .message = feedback});
                           });
    ASSERT_TRUE(h.run().has_value());
    // A rejection's feedback becomes the answer text, so the run goes on to the completion.
    EXPECT_EQ(h.last_user(1), "[ask_followup_question] Result:\n<answer>\n" + feedback + "\n</answer>");
  }
  {
    LoopHarness h;
    h.fake.push(reply(call("ask_followup_question", {{"question", "Q?"}})));
    // A later registration under the same task replaces the waiting question's channel.
    auto replacer = h.when([](const Json& e) { return is_type(e, "ask"); },
                           [&](const Json&) { (void)register_pending_reply(h.app.workers(), h.task_id); });
    const auto r = h.run();
    ASSERT_FALSE(r.has_value());
    // The replaced channel ends the waiting question with this error, and the run fails.
    EXPECT_EQ(r.error().text, "response channel closed");
  }
}

TEST(WorkerLoop, CancelWhileAskingEndsCancelled) {
  LoopHarness h;
  h.fake.push(reply(call("ask_followup_question", {{"question", "Q?"}})));
  auto canceller = h.when([](const Json& e) { return is_type(e, "ask"); },
                          [&](const Json&) { cancel_worker(h.app.workers(), h.task_id); });
  const auto r = h.run();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text, "Cancelled");
  // A cancel while an answer is awaited is reported as a cancelled error, told apart by
  // is_cancelled().
  EXPECT_TRUE(r.error().is_cancelled());
}

TEST(WorkerLoop, CancelBeforeATurnAndAProviderErrorEndWithoutRetry) {
  {
    LoopHarness h;
    h.fake.push(complete());
    // Cancelling before run() starts ends the run before the first request.
    cancel_worker(h.app.workers(), h.task_id);
    const auto r = h.run();
    EXPECT_EQ(r.error().text, "Cancelled");
    EXPECT_TRUE(r.error().is_cancelled());
    EXPECT_TRUE(h.fake.requests().empty());
  }
  {
    LoopHarness h;
    FakeReply broken;
    // A 500 with a JSON error body, queued second so the first turn succeeds.
    broken.status = 500;
    broken.content_type = "application/json";
    broken.chunks = {R"({"error":{"message":"overloaded"}})"};
    h.fake.push({reply(call("read_file", {{"path", "a.txt"}})), broken, complete()});
    const auto r = h.run();
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().text.starts_with("Provider error (500")) << r.error().text;
    EXPECT_TRUE(r.error().text.ends_with("): overloaded")) << r.error().text;
    // Two requests: the error ends the run without a retry, and the queued completion is never
    // used.
    EXPECT_EQ(h.fake.requests().size(), 2u);
  }
}

TEST(WorkerLoop, CancelWhileStreamingEndsPromptly) {
  LoopHarness h;
  FakeReply slow = openai_stream({"Thinking about it", " some more"});
  slow.stall = 120s;  // the body never ends on its own (the fake's stop releases it)
  h.fake.push(slow);
  // Cancels as soon as the first streamed text event appears.
  auto canceller = h.when([](const Json& e) { return is_type(e, "text"); },
                          [&](const Json&) { cancel_worker(h.app.workers(), h.task_id); });
  const auto start = std::chrono::steady_clock::now();
  const auto r = h.run();
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text, "Cancelled");
  // The run ends long before the 120s stall would release the body, so the cancel interrupts the
  // stream itself.
  EXPECT_LT(took, 60s);
  EXPECT_EQ(h.fake.requests().size(), 1u);
}

TEST(WorkerLoop, TrimmingKeepsRequestsUnderBudgetWithAlternatingRoles) {
  LoopHarness h;
  std::string big;
  // Sixty lines of about 45 bytes each make every read result a few kilobytes, so thirty of them
  // outgrow the budget, as the final trimmed check requires.
  for (int i = 0; i < 60; ++i) big += "line " + std::to_string(i) + " of a fairly long file with content\n";
  constexpr int kTurns = 30;
  for (int i = 0; i < kTurns; ++i) {
    write_file(h.project / ("f" + std::to_string(i) + ".txt"), big);
    h.fake.push(reply(call("read_file", {{"path", "f" + std::to_string(i) + ".txt"}})));
  }
  h.fake.push(complete());
  ASSERT_TRUE(h.run().has_value());
  const auto requests = h.fake.requests();
  ASSERT_EQ(requests.size(), kTurns + 1u);
  bool trimmed = false;
  for (const auto& req : requests) {
    const auto messages = req.json()["messages"];
    // The system prompt and the task must survive every trim unchanged.
    EXPECT_EQ(messages[0], requests[0].json()["messages"][0]);
    EXPECT_EQ(messages[1], requests[0].json()["messages"][1]);
    if (messages.size() > 10) {
      EXPECT_LE(history_content_size(messages), kHistoryBudgetBytes);
    }
    // Roles must differ from index 1 on, so trimming never leaves two user messages together.
    for (std::size_t i = 1; i < messages.size(); ++i) EXPECT_NE(messages[i]["role"], messages[i - 1]["role"]);
    // Untrimmed, request k would carry 2 + 2k messages (the head plus one pair per earlier turn),
    // so fewer means a trim happened; &req - requests.data() gives k.
    trimmed = trimmed || messages.size() < 2 + 2 * static_cast<std::size_t>(&req - requests.data());
  }
  EXPECT_TRUE(trimmed);
}

TEST(WorkerLoop, StopsAtTheCheckpointAfterOneThousandTurns) {
  LoopHarness h;
  std::vector<FakeReply> script;
  for (int i = 0; i < 1001; ++i) {
    // Each call differs by task_progress, so none is refused as a repeat and only the turn limit
    // can stop the run.
    script.push_back(reply(call("list_files", {{"path", "."}, {"task_progress", std::to_string(i)}})));
  }
  h.fake.push(std::move(script));
  const auto r = h.run();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text, fill_template(resource_text("worker/checkpoint.txt"), {"1000"}));
  EXPECT_TRUE(r.error().text.starts_with("Paused at a checkpoint after 1000 steps"));
  // The 1001st reply is never requested: the checkpoint comes after the 1000th turn.
  EXPECT_EQ(h.fake.requests().size(), 1000u);
  // This stop reports stuck_stop telemetry.
  EXPECT_EQ(h.telemetry(), std::vector<std::string>{"stuck_stop"});
}

}  // namespace
}  // namespace zorv::worker

namespace zorv::worker {
namespace {

// kind, text and source chat of the project's memories, oldest first.
std::vector<std::vector<std::string>> stored_memories(AppState& state, const std::string& project) {
  std::vector<std::vector<std::string>> out;
  auto db = lock_db(state);
  // ORDER BY rowid returns rows in insertion order; NULL columns read as empty strings.
  auto st = (*db)->prepare("SELECT kind, text, source_chat FROM memories WHERE project_path = ?1 ORDER BY rowid");
  EXPECT_TRUE(st && st->bind(1, project));
  while (st->step().value_or(false))
    out.push_back({st->column_text(0).value_or(""), st->column_text(1).value_or(""), st->column_text(2).value_or("")});
  return out;
}

TEST(WorkerMemory, ACompletedTaskStoresWhatItLearnedMasked) {
  LoopHarness h;
  const std::string project = h.project.path().string();
  h.fake.push(complete("Switched the state to Riverpod."));
  // The prompt holds a credential line, which may reach memory only masked.
  const std::string prompt = "Migrate state to Riverpod\npassword: hunter22secret\n";
  // chat-7 is recorded as the source chat of every stored memory.
  ASSERT_TRUE(h.run(prompt, false, project, "chat-7"));

  // Three rows in this order: the request with its line break folded to a space and the password
  // masked, the outcome taken from the completion text, and the credential line on its own.
  const std::vector<std::vector<std::string>> expected = {
      {"credential", "User asked: Migrate state to Riverpod password: [redacted]", "chat-7"},
      {"task", "Outcome: Switched the state to Riverpod.", "chat-7"},
      // The line's key stays; its whole value is masked.
      {"credential", "Credential/config provided: password: [redacted]", "chat-7"},
  };
  EXPECT_EQ(stored_memories(h.app.state(), project), expected);
  // The prompt once for the recall, then each item.
  EXPECT_EQ(h.fake.embedding_requests().size(), 1u + expected.size());
  EXPECT_EQ(h.kinds().back(), "completion");

  // The next task on the project is told what the last one learned.
  LoopHarness next;
  // The stored text is padded, and its vector is the local embedding of the same words as the next
  // prompt, which the harness also embeds locally.
  ASSERT_TRUE(memory::insert_memory(next.app.state(), next.project.path().string(), "decision",
                                    "  We use Riverpod for state  ", "c", memory::local_embedding("riverpod state")));
  next.fake.push(complete());
  ASSERT_TRUE(next.run("riverpod state"));
  const std::string system = next.messages(0)[0]["content"];
  const auto memory_at = system.find("\n\n====\n\nPROJECT MEMORY (recall)\n\n");
  ASSERT_NE(memory_at, std::string::npos);
  // The recall line shows the kind and the text with its padding trimmed.
  EXPECT_NE(system.find("- [decision] We use Riverpod for state (", memory_at), std::string::npos);
}

TEST(WorkerMemory, TasksThatDoNotCompleteStoreNothing) {
  {
    LoopHarness h;
    // A plan-mode response ends the run without storing anything.
    h.fake.push(reply(call("plan_mode_respond", {{"response", "Here is the plan"}})));
    ASSERT_TRUE(h.run("Remove the login", true));
    EXPECT_TRUE(stored_memories(h.app.state(), h.project.path().string()).empty());
  }
  {
    LoopHarness h;
    h.fake.push(reply(call("ask_followup_question", {{"question", "Q?"}})));
    auto canceller = h.when([](const Json& e) { return is_type(e, "ask"); },
                            [&](const Json&) { cancel_worker(h.app.workers(), h.task_id); });
    // A cancelled run stores nothing either.
    EXPECT_EQ(h.run("Remove the login").error().text, "Cancelled");
    EXPECT_TRUE(stored_memories(h.app.state(), h.project.path().string()).empty());
  }
}

}  // namespace
}  // namespace zorv::worker
