#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "support/app_fixture.h"
#include "worker/events.h"
#include "worker/runtime.h"

namespace zorv::worker {
namespace {

using testing::AppFixture;
using Type = UserResponse::Type;

bool in_any_map(WorkerRuntime& rt, const std::string& id) {
  std::scoped_lock l(rt.cancel_mutex, rt.pending_mutex, rt.auto_approve_mutex);
  return rt.cancel_flags.contains(id) || rt.pending.contains(id) || rt.auto_approve.contains(id);
}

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
  EXPECT_EQ(app.call("worker_cancel", {{"taskId", "nope"}}).value, nullptr);
  EXPECT_EQ(app.call("worker_set_auto_approve", {{"taskId", "nope"}, {"on", true}}).value, nullptr);
  const Reply r = app.call("worker_respond", {{"taskId", "nope"}, {"response", {{"type", "approve"}}}});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, false);
  EXPECT_FALSE(in_any_map(app.ctx().workers, "nope"));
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
  const Reply bad = app.call("worker_respond", {{"taskId", "t1"}, {"response", {{"type", "reject"}}}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.value, "invalid args `response` for command `worker_respond`: missing field `message`");
  std::optional<UserResponse> got;
  EXPECT_EQ(rx.recv(got, nullptr, std::chrono::milliseconds(1)), platform::RecvStatus::TimedOut);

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
  AppFixture app;
  { auto rx = register_pending_reply(app.ctx().workers, "t1"); }
  EXPECT_FALSE(respond_to_worker(app.ctx().workers, "t1", UserResponse{}));
}

TEST(WorkerRuntime, FlagsAreSharedAndSurviveUnregistering) {
  AppFixture app;
  auto& rt = app.ctx().workers;
  const auto flags = register_worker_task(rt, "t1", false);
  EXPECT_FALSE(flags.cancel->load());
  EXPECT_FALSE(flags.auto_approve->load());
  EXPECT_TRUE(app.call("worker_set_auto_approve", {{"taskId", "t1"}, {"on", true}}).ok);
  EXPECT_TRUE(flags.auto_approve->load());
  EXPECT_TRUE(app.call("worker_cancel", {{"taskId", "t1"}}).ok);
  EXPECT_TRUE(flags.cancel->load());

  auto rx = register_pending_reply(rt, "t1");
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
  cancel_worker(rt, "t2");
  EXPECT_FALSE(again.cancel->load());
  EXPECT_TRUE(replaced.cancel->load());
}

TEST(WorkerRuntime, ALaterPendingReplyClosesTheEarlierOne) {
  AppFixture app;
  auto first = register_pending_reply(app.ctx().workers, "t1");
  auto second = register_pending_reply(app.ctx().workers, "t1");
  std::optional<UserResponse> got;
  EXPECT_EQ(first.recv(got), platform::RecvStatus::Closed);
  EXPECT_TRUE(respond_to_worker(app.ctx().workers, "t1", UserResponse{}));
  EXPECT_EQ(second.recv(got), platform::RecvStatus::Value);
}

TEST(WorkerRuntime, RacingRespondAndCancelDeliverExactlyOnce) {
  AppFixture app;
  auto& rt = app.ctx().workers;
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
    if (responded) {
      EXPECT_EQ(got->type, Type::Answer);
    } else {
      EXPECT_EQ(got->type, Type::Reject);
      EXPECT_EQ(got->message, "cancelled");
    }
    EXPECT_TRUE(flags.cancel->load());
    EXPECT_FALSE(respond_to_worker(rt, "t", UserResponse{}));
    unregister_worker_task(rt, "t");
  }
}

TEST(WorkerRuntime, CancelWakesAWaitingReplyFromAnotherThread) {
  AppFixture app;
  auto& rt = app.ctx().workers;
  register_worker_task(rt, "t", false);
  auto rx = register_pending_reply(rt, "t");
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(app.call("worker_cancel", {{"taskId", "t"}}).ok);
  });
  std::optional<UserResponse> got;
  EXPECT_EQ(rx.recv(got), platform::RecvStatus::Value);
  canceller.join();
  EXPECT_EQ(got->type, Type::Reject);
  EXPECT_EQ(got->message, "cancelled");
  EXPECT_EQ(app.call("worker_respond", {{"taskId", "t"}, {"response", {{"type", "approve"}}}}).value, false);
}

TEST(RunGuardedWorkerTask, EndsEveryStreamWithExactlyOneDone) {
  struct Case {
    std::string name;
    WorkerTaskBody body;
    std::vector<std::string> tail;  // the last events, as dumped payloads
  };
  const std::vector<Case> cases = {
      {"success", [](const WorkerTaskFlags&) -> Status { return {}; }, {R"({"task_id":"t","type":"done"})"}},
      {"error",
       [](const WorkerTaskFlags&) -> Status { return fail("Cancelled"); },
       {R"({"task_id":"t","type":"error","message":"Cancelled"})", R"({"task_id":"t","type":"done"})"}},
      {"io error",
       [](const WorkerTaskFlags&) -> Status { return std::unexpected(AppError::io("disk gone")); },
       {R"({"task_id":"t","type":"error","message":"io error: disk gone"})", R"({"task_id":"t","type":"done"})"}},
      {"exception",
       [](const WorkerTaskFlags&) -> Status { throw std::runtime_error("boom"); },
       {R"({"task_id":"t","type":"error","message":"Internal agent error (panic) — please retry. This has been guarded."})",
        R"({"task_id":"t","type":"done"})"}},
      {"non-standard throw",
       [](const WorkerTaskFlags&) -> Status { throw 7; },
       {R"({"task_id":"t","type":"error","message":"Internal agent error (panic) — please retry. This has been guarded."})",
        R"({"task_id":"t","type":"done"})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppFixture app;
    auto& ctx = app.ctx();
    const auto flags = register_worker_task(ctx.workers, "t", true);
    bool saw_flags = false;
    ctx.runtime.spawn([&ctx, flags, &c, &saw_flags] {
      run_guarded_worker_task(ctx, "t", flags, [&](const WorkerTaskFlags& f) {
        saw_flags = f.cancel == flags.cancel && f.auto_approve->load();
        emit_worker_event(ctx, "t", CompletionEvent{1, "r"});
        return c.body(f);
      });
    });
    ASSERT_TRUE(ctx.runtime.wait_idle(std::chrono::seconds(10)));
    EXPECT_TRUE(saw_flags);
    const auto events = worker_events(app.sink());
    ASSERT_EQ(events.size(), c.tail.size() + 1);
    EXPECT_EQ(events[0]["type"], "completion");
    for (std::size_t i = 0; i < c.tail.size(); ++i) EXPECT_EQ(events[i + 1].dump(), c.tail[i]);
    EXPECT_FALSE(in_any_map(ctx.workers, "t"));
  }
}

}  // namespace
}  // namespace zorv::worker
