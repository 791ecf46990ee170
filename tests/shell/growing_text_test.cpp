/*
 * Tests which event payloads count as growing text blocks, and how SentTexts sends only the new
 * tail of a block. A key is "task|type|id" for worker-event text or reasoning payloads. update
 * returns how many leading characters of the content the page already has, and forget_task drops
 * every block of one task.
 */
#include "platform/growing_text.h"

#include <gtest/gtest.h>

namespace zorv::platform {
namespace {

TEST(GrowingText, OnlyTheWorkersReplyAndReasoningAreGrowingBlocks) {
  const Json text{{"task_id", "t1"}, {"type", "text"}, {"id", 3}, {"content", "Hel"}, {"partial", true}};
  const Json reasoning{{"task_id", "t1"}, {"type", "reasoning"}, {"id", 4}, {"content", "Hm"}};
  EXPECT_EQ(growing_block_key("worker-event", text), "t1|text|3");
  EXPECT_EQ(growing_block_key("worker-event", reasoning), "t1|reasoning|4");
  // Each of these is rejected: the wrong event name, tool and completion types, a string id,
  // missing content, and a payload that is not an object.
  const std::vector<std::pair<std::string, Json>> others{
      {"agent-event", text},
      {"worker-event", {{"task_id", "t1"}, {"type", "tool"}, {"id", 5}, {"name", "x"}, {"summary", ""}, {"status", "done"}}},
      {"worker-event", {{"task_id", "t1"}, {"type", "completion"}, {"id", 6}, {"result", "r"}}},
      {"worker-event", {{"task_id", "t1"}, {"type", "text"}, {"id", "3"}, {"content", "x"}}},
      {"worker-event", {{"task_id", "t1"}, {"type", "text"}, {"id", 3}}},
      {"worker-event", Json::array()},
  };
  for (const auto& [event, payload] : others) {
    SCOPED_TRACE(event + " " + payload.dump());
    EXPECT_FALSE(growing_block_key(event, payload));
  }
  EXPECT_EQ(ended_task("worker-event", {{"task_id", "t1"}, {"type", "done"}}), "t1");
  EXPECT_FALSE(ended_task("worker-event", text));
  EXPECT_FALSE(ended_task("test-agent-event", {{"task_id", "t1"}, {"type", "done"}}));
}

TEST(GrowingText, ThePageGetsOnlyWhatExtendsTheTextItHas) {
  SentTexts sent;
  struct Step {
    std::string key, content;
    std::size_t kept;
  };
  // kept is what update should return: the length of the text last sent for that key when the new
  // content extends it, else 0.
  const std::vector<Step> steps{
      {"t|text|1", "Hel", 0},          // first time: whole
      {"t|text|1", "Hello", 3},        // extends: only "lo" goes
      {"t|text|1", "Hello", 5},        // unchanged: nothing new
      {"t|reasoning|2", "Hm", 0},      // another block of the same task
      {"t|text|1", "Help", 0},         // not an extension: whole again
      {"t|text|1", "Help me", 4},
      {"u|text|1", "Other task", 0},
      {"t|text|1", "", 0},             // emptied: whole
      {"t|text|1", "Again", 0},        // nothing to extend
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.key + " " + s.content);
    EXPECT_EQ(sent.update(s.key, s.content), s.kept);
  }
  // Three keys remain: t|text|1, t|reasoning|2 and u|text|1; forgetting "t" drops the first two.
  EXPECT_EQ(sent.blocks(), 3u);
  sent.forget_task("t");
  EXPECT_EQ(sent.blocks(), 1u);
  EXPECT_EQ(sent.update("t|text|1", "Again and again"), 0u);  // forgotten: sent whole
  // u|text|1 last sent "Other task", ten characters, which the longer text extends.
  EXPECT_EQ(sent.update("u|text|1", "Other task, longer"), 10u);
}

}  // namespace
}  // namespace zorv::platform
