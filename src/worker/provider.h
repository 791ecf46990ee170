#pragma once
// One model call of a worker task: the conversation goes to an Anthropic Messages or an
// OpenAI-compatible chat-completions endpoint, the streamed reply's visible text and reasoning go out
// as `text` and `reasoning` worker events, and the whole reply text comes back.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "platform/events.h"
#include "platform/http.h"
#include "platform/runtime.h"
#include "model/inline_thinking.h"
#include "model/stream_event.h"
#include "worker/model_config.h"
#include "worker/parser.h"

namespace zorv::worker {

// The request of one model call; the kind follows the base URL (is_openai_style).
platform::HttpRequest build_completion_request(const WorkerConfig& config, const Json& conversation);
platform::HttpRequest build_anthropic_request(const WorkerConfig& config, const Json& conversation);
platform::HttpRequest build_openai_request(const WorkerConfig& config, const Json& conversation);

// Turns a streamed reply's events into the reply text and its visible prefix, in time linear in the
// reply; reasoning is handed on, not kept. Callbacks get what each event appended and run in arrival
// order, reasoning before text within one event. Local models served without a reasoning parser write
// their reasoning into the reply as a leading <think>…</think>: that is reasoning too, and no part of
// the reply, so a tool call drafted in it is never run.
class ReplyAccumulator {
 public:
  struct Callbacks {
    std::function<void(std::string_view reasoning_piece)> reasoning;  // also an empty piece
    std::function<void(std::string_view visible_piece)> text;          // only when the visible part grew
  };
  explicit ReplyAccumulator(Callbacks callbacks);
  ReplyAccumulator(const ReplyAccumulator&) = delete;  // its splitter calls back into it
  ReplyAccumulator& operator=(const ReplyAccumulator&) = delete;

  void add(const model::StreamDelta& delta);
  // The stream is over: text held back in case it opened a <think> goes where it belongs.
  void finish();
  const std::string& reply() const { return reply_; }
  // The visible part of the reply, trimmed: the text of the final `text` event.
  std::string final_text() const;

 private:
  void append_reply(std::string_view piece);

  Callbacks callbacks_;
  model::InlineThinking thinking_;
  std::string reply_;
  std::size_t shown_ = 0;
  VisiblePrefixTracker visible_;
};

// What a model call needs of its task.
struct ModelCallTask {
  platform::EventSink& events;
  std::string task_id;
  std::uint64_t& event_ids;  // the task's event-id counter: incremented before each use
  platform::CancelFlag cancel;
};

// One model call: the whole reply text as streamed (a leading <think> block left out), or "Cancelled",
// "LLM request failed: …", "Provider error (…): …", "stream error: …". The conversation (system message first) is not changed.
Result<std::string> stream_completion(platform::HttpClient& client, const WorkerConfig& config,
                                      const Json& conversation, ModelCallTask& task);

}  // namespace zorv::worker
