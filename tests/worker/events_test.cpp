/*
 * Checks how worker events become JSON payloads and reach an event sink. The table test pins the
 * exact serialized text of each event variant: task_id and type come first, then the members in
 * their declared order; members set to std::nullopt are left out, while empty strings and empty
 * option lists are still written. The emit test uses a recording sink to check the event name used
 * for each channel, and that a telemetry payload is a bare JSON string rather than an object. Two
 * failing sinks check that delivery errors, whether standard exceptions or not, stay inside
 * emit_worker_event and emit_telemetry.
 */
#include <gtest/gtest.h>

#include "support/recording_sink.h"
#include "worker/events.h"

namespace zorv::worker {
namespace {

TEST(WorkerEvents, PayloadPerVariantKeepsMemberOrderAndLeavesOutAbsentMembers) {
  struct Case {
    WorkerEvent event;
    std::string json;
  };
  // The completion id is the largest 64-bit unsigned value, so that case checks it is written out
  // in full digits and is not rounded.
  const Case cases[] = {
      {TextEvent{1, "Hi", true}, R"j({"task_id":"t","type":"text","id":1,"content":"Hi","partial":true})j"},
      {ReasoningEvent{2, "hm"}, R"j({"task_id":"t","type":"reasoning","id":2,"content":"hm"})j"},
      {ToolEvent{3, "read_file", "a.dart", std::nullopt, ToolStatus::Running, std::nullopt},
       R"j({"task_id":"t","type":"tool","id":3,"name":"read_file","summary":"a.dart","status":"running"})j"},
      {ToolEvent{4, "write_to_file", "a (1 lines)", "x", ToolStatus::PendingApproval, std::nullopt},
       R"j({"task_id":"t","type":"tool","id":4,"name":"write_to_file","summary":"a (1 lines)","detail":"x","status":"pending_approval"})j"},
      {ToolEvent{5, "list_files", ".", std::nullopt, ToolStatus::Done, "a\nb"},
       R"j({"task_id":"t","type":"tool","id":5,"name":"list_files","summary":".","status":"done","output":"a\nb"})j"},
      {ToolEvent{6, "x", "", "", ToolStatus::Rejected, ""},
       R"j({"task_id":"t","type":"tool","id":6,"name":"x","summary":"","detail":"","status":"rejected","output":""})j"},
      {ToolEvent{7, "x", "", std::nullopt, ToolStatus::Error, "boom"},
       R"j({"task_id":"t","type":"tool","id":7,"name":"x","summary":"","status":"error","output":"boom"})j"},
      {AskEvent{8, "Which?", {"a", "b"}}, R"j({"task_id":"t","type":"ask","id":8,"question":"Which?","options":["a","b"]})j"},
      {AskEvent{9, "Free?", {}}, R"j({"task_id":"t","type":"ask","id":9,"question":"Free?","options":[]})j"},
      {CompletionEvent{18446744073709551615ull, "ok"},
       R"j({"task_id":"t","type":"completion","id":18446744073709551615,"result":"ok"})j"},
      {ErrorEvent{"Cancelled"}, R"j({"task_id":"t","type":"error","message":"Cancelled"})j"},
      {DoneEvent{}, R"j({"task_id":"t","type":"done"})j"},
  };
  // The comparison is on dump() text, so member order matters as well as content; every expected
  // string starts with task_id "t" for this reason.
  for (const auto& c : cases) EXPECT_EQ(worker_event_payload("t", c.event).dump(), c.json);
}

TEST(WorkerEvents, EmitGoesToTheSinkAndTelemetryIsABareString) {
  testing::RecordingSink sink;
  emit_worker_event(sink, "task-1", DoneEvent{});
  // With a recording sink, delivery succeeds and the returned Status is true.
  ASSERT_TRUE(emit_telemetry(sink, "stuck_stop"));
  const auto events = sink.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "worker-event");
  EXPECT_EQ(events[0].payload.dump(), R"j({"task_id":"task-1","type":"done"})j");
  EXPECT_EQ(events[1].name, "zorv://telemetry");
  EXPECT_EQ(events[1].payload.dump(), R"j("stuck_stop")j");
}

// A sink that cannot deliver (here: text that is not UTF-8 makes the writer throw) must not reach the task.
class DumpingSink final : public platform::EventSink {
 public:
  void emit(std::string_view, const Json& payload) override { (void)payload.dump(); }
};

// A sink that fails with something other than a standard exception.
class ThrowingSink final : public platform::EventSink {
 public:
  // The thrown value is an int, so only a catch-all handler stops it.
  void emit(std::string_view, const Json&) override { throw 7; }
};

TEST(WorkerEvents, DeliveryFailureIsDropped) {
  DumpingSink dumping;
  ThrowingSink throwing;
  // Only the dumping sink needs the invalid byte to fail; the throwing sink fails whatever the
  // text is.
  const std::pair<platform::EventSink*, std::string> sinks[] = {{&dumping, "bad \xff byte"}, {&throwing, "ok"}};
  for (const auto& [sink, text] : sinks) {
    EXPECT_NO_THROW(emit_worker_event(*sink, "t", ErrorEvent{text}));
    Status sent;
    EXPECT_NO_THROW(sent = emit_telemetry(*sink, text));
    // A failed delivery shows only in telemetry's returned status.
    EXPECT_FALSE(sent);
  }
}

}  // namespace
}  // namespace zorv::worker
