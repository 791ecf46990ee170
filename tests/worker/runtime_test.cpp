/*
 * Exercises the worker runtime that links UI commands to running agent tasks. Each task has a
 * cancel flag, an auto-approve flag and at most one pending reply channel, and each kind lives in
 * its own map under its own mutex. Tests call the runtime's free functions directly and also go
 * through the command dispatcher of an app fixture, whose sink records every emitted event. The
 * later tests start real tasks with scripted loop bodies and wait for the fixture's runtime to go
 * idle before reading the stream. Concurrency tests run respond, cancel and shutdown from other
 * threads and check that a waiting reply is woken and delivered once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <condition_variable>
#include <mutex>

#include "store/settings.h"
#include "support/app_fixture.h"
#include "support/task_fixture.h"
#include "worker/commands.h"
#include "worker/events.h"
#include "worker/runtime.h"

namespace zorv::worker {
namespace {

using testing::AppFixture;
using Type = UserResponse::Type;

// Locks all three mutexes in one scoped_lock, which avoids deadlock whatever order other code
// takes them in, then reports whether the id is still in any of the three maps. Tests use it to
// show that nothing was created or that everything was removed.
bool in_any_map(WorkerRuntime& rt, const std::string& id) {
  std::scoped_lock l(rt.cancel_mutex, rt.pending_mutex, rt.auto_approve_mutex);
  return rt.cancel_flags.contains(id) || rt.pending.contains(id) || rt.auto_approve.contains(id);
}

// Keeps only the payloads of events named worker-event, in the order the sink recorded them.
std::vector<Json> worker_events(const testing::RecordingSink& sink) {
  std::vector<Json> out;
  for (const auto& e : sink.named("worker-event")) out.push_back(e.payload);
  return out;
}

TEST(UserResponseParse, AcceptsTheThreeTagsAndIgnoresOtherMembers) {
  struct Case {
    Json in;
    Type type;
    std::string message, text;
  };
  // Approve needs only its tag, reject needs message even when it is empty, and answer takes text;
  // unknown members such as n or extra are ignored.
  const Case ok[] = {
      {{{"type", "approve"}}, Type::Approve, "", ""},
      {{{"type", "approve"}, {"message", ""}}, Type::Approve, "", ""},
      {{{"type", "reject"}, {"message", ""}}, Type::Reject, "", ""},
      {{{"type", "reject"}, {"message", "no thanks"}, {"n", 1}}, Type::Reject, "no thanks", ""},
      {{{"type", "answer"}, {"text", "yes"}, {"extra", 42}}, Type::Answer, "", "yes"},
  };
  for (const auto& c : ok) {
    auto r = parse_user_response(c.in);
    ASSERT_TRUE(r) << c.in.dump() << ": " << r.error();
    EXPECT_EQ(r->type, c.type);
    EXPECT_EQ(r->message, c.message);
    EXPECT_EQ(r->text, c.text);
  }
  // Failures must reproduce the parser's messages word for word: a non-object, a missing tag, a
  // tag in the wrong case, a reject without message and a text of the wrong type.
  const std::pair<Json, std::string> bad[] = {
      {Json("approve"), "invalid type: string \"approve\", expected internally tagged enum UserResponse"},
      {Json::object(), "missing field `type`"},
      {{{"type", "Approve"}}, "unknown variant `Approve`, expected one of `approve`, `reject`, `answer`"},
      {{{"type", "reject"}}, "missing field `message`"},
      {{{"type", "answer"}, {"text", 5}}, "invalid type: integer `5`, expected a string"},
  };
  for (const auto& [in, reason] : bad) {
    auto r = parse_user_response(in);
    ASSERT_FALSE(r) << in.dump();
    EXPECT_EQ(r.error(), reason);
  }
}

TEST(WorkerRuntime, UnknownTaskIdsChangeNothing) {
  AppFixture app;
  // Commands on an unknown id are not errors: cancel and auto-approve reply null, respond replies
  // ok with false, and none of them creates a map entry.
  EXPECT_EQ(app.call("worker_cancel", {{"taskId", "nope"}}).value, nullptr);
  EXPECT_EQ(app.call("worker_set_auto_approve", {{"taskId", "nope"}, {"on", true}}).value, nullptr);
  const Reply r = app.call("worker_respond", {{"taskId", "nope"}, {"response", {{"type", "approve"}}}});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, false);
  EXPECT_FALSE(in_any_map(app.ctx().workers, "nope"));
  // A missing on is rejected while the arguments are read, so the error names both the key and the
  // command.
  const Reply missing = app.call("worker_set_auto_approve", {{"taskId", "nope"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value,
            "invalid args `on` for command `worker_set_auto_approve`: command worker_set_auto_approve missing required key on");
}

TEST(WorkerRuntime, BadResponseIsRejectedAndTheWaitingSideKeepsWaiting) {
  AppFixture app;
  auto& rt = app.ctx().workers;
  register_worker_task(rt, "t1", false);
  auto rx = register_pending_reply(rt, "t1");
  // A reject without message fails argument parsing, so nothing is sent and the pending reply
  // stays registered.
  const Reply bad = app.call("worker_respond", {{"taskId", "t1"}, {"response", {{"type", "reject"}}}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.value, "invalid args `response` for command `worker_respond`: missing field `message`");
  std::optional<UserResponse> got;
  // The 1 ms wait times out, which shows that the bad response delivered nothing.
  EXPECT_EQ(rx.recv(got, nullptr, std::chrono::milliseconds(1)), platform::RecvStatus::TimedOut);

  // The extra member x is ignored and the answer reaches the waiting side.
  EXPECT_EQ(app.call("worker_respond", {{"taskId", "t1"}, {"response", {{"type", "answer"}, {"text", "yes"}, {"x", 1}}}})
                .value,
            true);
  ASSERT_EQ(rx.recv(got), platform::RecvStatus::Value);
  EXPECT_EQ(got->type, Type::Answer);
  EXPECT_EQ(got->text, "yes");
  // The pending reply is gone: a second response is not delivered.
  EXPECT_EQ(app.call("worker_respond", {{"taskId", "t1"}, {"response", {{"type", "approve"}}}}).value, false);
}

TEST(WorkerRuntime, ResponseToADroppedReceiverRepliesFalse) {
  WorkerRuntime rt;
  { auto rx = register_pending_reply(rt, "t1"); }
  EXPECT_FALSE(respond_to_worker(rt, "t1", UserResponse{}));
}

TEST(WorkerRuntime, FlagsAreSharedAndSurviveUnregistering) {
  AppFixture app;
  auto& rt = app.ctx().workers;
  // The returned flags point at the same atomics the maps hold, so changes made by dispatcher
  // commands are seen here without registering again.
  const auto flags = register_worker_task(rt, "t1", false);
  EXPECT_FALSE(flags.cancel->load());
  EXPECT_FALSE(flags.auto_approve->load());
  EXPECT_TRUE(app.call("worker_set_auto_approve", {{"taskId", "t1"}, {"on", true}}).ok);
  EXPECT_TRUE(flags.auto_approve->load());
  EXPECT_TRUE(app.call("worker_cancel", {{"taskId", "t1"}}).ok);
  EXPECT_TRUE(flags.cancel->load());

  auto rx = register_pending_reply(rt, "t1");
  // Unregistering removes the id from all three maps and closes the pending reply, so the receiver
  // reports Closed instead of blocking.
  unregister_worker_task(rt, "t1");
  EXPECT_FALSE(in_any_map(rt, "t1"));
  std::optional<UserResponse> got;
  EXPECT_EQ(rx.recv(got), platform::RecvStatus::Closed);
  // The task still holds its flags; the commands no longer reach them.
  set_worker_auto_approve(rt, "t1", false);
  EXPECT_TRUE(flags.auto_approve->load());

  // Registering again under the same id replaces the entries with fresh flags.
  const auto again = register_worker_task(rt, "t2", true);
  const auto replaced = register_worker_task(rt, "t2", false);
  // Cancel reaches only the flags of the latest registration; the first set keeps its false cancel
  // value.
  cancel_worker(rt, "t2");
  EXPECT_FALSE(again.cancel->load());
  EXPECT_TRUE(replaced.cancel->load());
}

TEST(WorkerRuntime, ALaterPendingReplyClosesTheEarlierOne) {
  WorkerRuntime rt;
  auto first = register_pending_reply(rt, "t1");
  // A second pending reply for the same id replaces the first and closes its receiver, so the
  // response goes to the second.
  auto second = register_pending_reply(rt, "t1");
  std::optional<UserResponse> got;
  EXPECT_EQ(first.recv(got), platform::RecvStatus::Closed);
  EXPECT_TRUE(respond_to_worker(rt, "t1", UserResponse{}));
  EXPECT_EQ(second.recv(got), platform::RecvStatus::Value);
}

TEST(WorkerRuntime, RacingRespondAndCancelDeliverExactlyOnce) {
  WorkerRuntime rt;
  // Fifty rounds give the two threads repeated chances to interleave differently. Whichever
  // reaches the pending reply first delivers, and the other finds it gone.
  for (int round = 0; round < 50; ++round) {
    const auto flags = register_worker_task(rt, "t", false);
    auto rx = register_pending_reply(rt, "t");
    std::atomic_bool responded{false};
    std::thread responder([&] {
      responded = respond_to_worker(rt, "t", UserResponse{Type::Answer, "", "hi"});
    });
    std::thread canceller([&] { cancel_worker(rt, "t"); });
    responder.join();
    canceller.join();
    std::optional<UserResponse> got;
    ASSERT_EQ(rx.recv(got), platform::RecvStatus::Value);
    // responded shows which side won: true means the answer was delivered, false means cancel
    // delivered a Cancel response instead.
    if (responded) {
      EXPECT_EQ(got->type, Type::Answer);
    } else {
      EXPECT_EQ(got->type, Type::Cancel);
    }
    // Cancel sets the flag whether or not it won the reply. After both threads finish, the pending
    // entry is gone, so a further respond replies false.
    EXPECT_TRUE(flags.cancel->load());
    EXPECT_FALSE(respond_to_worker(rt, "t", UserResponse{}));
    // Unregistering at the end of each round means the next round starts with fresh flags and a
    // fresh pending reply.
    unregister_worker_task(rt, "t");
  }
}

TEST(WorkerRuntime, CancelWakesAWaitingReplyFromAnotherThread) {
  AppFixture app;
  auto& rt = app.ctx().workers;
  register_worker_task(rt, "t", false);
  auto rx = register_pending_reply(rt, "t");
  std::thread canceller([&] {
    // The 20 ms delay makes it likely the main thread is already blocked in recv, so cancel has to
    // wake an actual waiter.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(app.call("worker_cancel", {{"taskId", "t"}}).ok);
  });
  std::optional<UserResponse> got;
  EXPECT_EQ(rx.recv(got), platform::RecvStatus::Value);
  canceller.join();
  EXPECT_EQ(got->type, Type::Cancel);
  // Cancel used up the pending reply, so a later approval has nowhere to go.
  EXPECT_EQ(app.call("worker_respond", {{"taskId", "t"}, {"response", {{"type", "approve"}}}}).value, false);
}

// Builds task inputs with only an id and auto-approve on; RunWorkerTask checks that this setting
// shows up in the task's flags.
WorkerTaskInputs inputs(std::string id) {
  WorkerTaskInputs in;
  in.task_id = std::move(id);
  in.auto_approve = true;
  return in;
}

TEST(RunWorkerTask, EndsEveryStreamWithExactlyOneDone) {
  using Body = std::function<Status()>;
  struct Case {
    std::string name;
    Body body;
    std::vector<std::string> tail;  // the last events, as dumped payloads
  };
  // Expected trailing events are exact dumps. Every case ends with done, and failures put one
  // error event before it.
  const std::string done = R"j({"task_id":"t","type":"done"})j";
  const std::string guarded =
      R"j({"task_id":"t","type":"error","message":"Internal agent error (panic) — please retry. This has been guarded."})j";
  // Plain success adds only done. A returned error or AppError becomes an error event with its
  // text, with io errors prefixed. Any thrown value, standard exception or not, becomes the same
  // fixed guarded message.
  const std::vector<Case> cases = {
      {"success", []() -> Status { return {}; }, {done}},
      {"error", []() -> Status { return fail("Cancelled"); },
       {R"j({"task_id":"t","type":"error","message":"Cancelled"})j", done}},
      {"io error", []() -> Status { return std::unexpected(AppError::io("disk gone")); },
       {R"j({"task_id":"t","type":"error","message":"io error: disk gone"})j", done}},
      {"exception", []() -> Status { throw std::runtime_error("boom"); }, {guarded, done}},
      {"non-standard throw", []() -> Status { throw 7; }, {guarded, done}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TaskFixture app;
    bool saw_flags = false;
    // The loop body runs on the fixture's runtime. It first checks that the cancel flag in the map
    // is the same object it received and that auto-approve is set. It then emits one completion,
    // so each stream starts with a known event.
    start_worker_task(app.services(), inputs("t"),
                      [&](const WorkerServices& sv, const WorkerTaskInputs& in, const WorkerTaskFlags& f) {
                        // Registered before the task runs, with the task's auto-approve setting.
                        std::lock_guard l(sv.workers.cancel_mutex);
                        saw_flags = sv.workers.cancel_flags.at(in.task_id) == f.cancel && f.auto_approve->load();
                        emit_worker_event(sv.events, in.task_id, CompletionEvent{1, "r"});
                        return c.body();
                      });
    // Waiting for the runtime to go idle makes sure the task and its final events have finished
    // before the stream is read.
    ASSERT_TRUE(app.runtime().wait_idle(std::chrono::seconds(10)));
    EXPECT_TRUE(saw_flags);
    const auto events = worker_events(app.sink());
    // One completion from the body plus the expected tail, so no extra done or error can slip in.
    ASSERT_EQ(events.size(), c.tail.size() + 1);
    EXPECT_EQ(events[0]["type"], "completion");
    for (std::size_t i = 0; i < c.tail.size(); ++i) EXPECT_EQ(events[i + 1].dump(), c.tail[i]);
    // The task is unregistered after it ends, whatever its outcome.
    EXPECT_FALSE(in_any_map(app.workers(), "t"));
  }
}

// A loop that waits for the test's go-ahead, so commands can reach the task while it runs.
struct GatedLoop {
  std::mutex m;
  std::condition_variable cv;
  // go is only changed and read under m. cancelled and auto_approve record the flags as the task
  // saw them once it was released.
  bool go = false;
  bool cancelled = false, auto_approve = false;
  // Sets go under the lock and notifies after unlocking, so the waiting task cannot miss the
  // change.
  void release() {
    {
      std::lock_guard l(m);
      go = true;
    }
    cv.notify_all();
  }
  WorkerLoopFn fn() {
    // The lambda captures this, so the GatedLoop must outlive the task; each test waits for idle
    // before it goes out of scope. It returns a Cancelled error when the cancel flag was set, so
    // the stream shows whether cancel arrived.
    return [this](const WorkerServices&, const WorkerTaskInputs&, const WorkerTaskFlags& f) -> Status {
      std::unique_lock l(m);
      cv.wait(l, [this] { return go; });
      cancelled = f.cancel->load();
      auto_approve = f.auto_approve->load();
      return cancelled ? fail("Cancelled") : Status{};
    };
  }
};

TEST(StartWorkerTask, CommandsSentRightAfterTheStartReachTheTask) {
  AppFixture app;
  GatedLoop loop;
  // Both commands are sent while the task is held at the gate. Unknown ids change nothing, so
  // their effect reaching the task shows start_worker_task registered the flags before it
  // returned.
  start_worker_task(worker_services(app.ctx()), [] { WorkerTaskInputs in; in.task_id = "t"; return in; }(), loop.fn());
  EXPECT_TRUE(app.call("worker_set_auto_approve", {{"taskId", "t"}, {"on", true}}).ok);
  EXPECT_TRUE(app.call("worker_cancel", {{"taskId", "t"}}).ok);
  loop.release();
  ASSERT_TRUE(app.ctx().runtime.wait_idle(std::chrono::seconds(10)));
  EXPECT_TRUE(loop.cancelled);
  EXPECT_TRUE(loop.auto_approve);
  const auto events = worker_events(app.sink());
  // Two events: the Cancelled error from the loop and the closing done.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["message"], "Cancelled");
  EXPECT_EQ(events[1]["type"], "done");
}

TEST(WorkerStart, RepliesANewTaskIdAndTheStreamEndsWithOneDone) {
  AppFixture app;
  // The project path does not exist and the optional flags are null, yet the command still starts
  // a task and replies with its id.
  const Reply r = app.call("worker_start", {{"projectPath", "/nonexistent/zorv-project"}, {"prompt", "hi"},
                                            {"autoApprove", nullptr}, {"planMode", nullptr}});
  ASSERT_TRUE(r.ok) << r.value.dump();
  ASSERT_TRUE(r.value.is_string());
  const std::string id = r.value.get<std::string>();
  // Each task gets a fresh id, a 36-character string.
  EXPECT_EQ(id.size(), 36u);
  ASSERT_TRUE(app.ctx().runtime.wait_idle(std::chrono::seconds(30)));
  const auto events = worker_events(app.sink());
  ASSERT_FALSE(events.empty());
  // Whatever the task does with a missing project, the stream ends with exactly one done and the
  // task leaves no map entries.
  EXPECT_EQ(events.back().dump(), R"j({"task_id":")j" + id + R"j(","type":"done"})j");
  std::size_t dones = 0;
  for (const auto& e : events) dones += e["type"] == "done";
  EXPECT_EQ(dones, 1u);
  EXPECT_FALSE(in_any_map(app.ctx().workers, id));
}

TEST(WorkerStart, RejectsWithoutAKeyAndStartsNothing) {
  Deployment d = testing::test_deployment();
  // The deployment's default key is cleared and the stored key is only a space, so no usable key
  // exists. The request is refused before any task starts, which is why no worker-event appears.
  d.default_provider_key.clear();
  AppFixture app(d);
  ASSERT_TRUE(put_setting(app.ctx().state, "ai.model", "some-model"));
  ASSERT_TRUE(put_setting(app.ctx().state, "ai.api_key", " "));
  ASSERT_TRUE(put_setting(app.ctx().state, "ai.base_url", "https://provider.invalid"));
  const Reply r = app.call("worker_start", {{"projectPath", "/p"}, {"prompt", "hi"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value.dump(), R"j({"message":"No API key set — configure a provider in Settings"})j");
  EXPECT_TRUE(app.sink().named("worker-event").empty());
  const Reply missing = app.call("worker_start", {{"projectPath", "/p"}});
  // A missing prompt is reported as an argument error rather than the missing-key error.
  EXPECT_EQ(missing.value, "invalid args `prompt` for command `worker_start`: command worker_start missing required key prompt");
}

TEST(WorkerRuntime, ShutdownWakesTasksThatWaitForTheUser) {
  auto app = std::make_unique<AppFixture>();
  std::atomic_bool ended{false};
  // The task registers a pending reply, asks the user, then blocks in recv with no timeout. ended
  // is true only if that wait ended as Closed and the cancel flag was set.
  start_worker_task(worker_services(app->ctx()), inputs("t"),
                    [&](const WorkerServices& sv, const WorkerTaskInputs& in, const WorkerTaskFlags& f) {
    auto rx = register_pending_reply(sv.workers, in.task_id);
    emit_worker_event(sv.events, in.task_id, AskEvent{1, "still there?", {}});
    std::optional<UserResponse> reply;
    const auto status = rx.recv(reply);
    ended = status == platform::RecvStatus::Closed && f.cancel->load();
    return Status{};
  });
  // Waiting for the ask event makes sure the task has registered its pending reply before shutdown
  // starts.
  ASSERT_TRUE(app->sink().wait_for([](const auto& events) { return !events.empty(); }));
  app.reset();  // would wait forever for the task if nothing woke it
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace zorv::worker
