#pragma once
// Reasoning that a model served without a reasoning parser writes into its reply, as a leading
// <think>…</think>, told apart from the reply while the text streams in. The tags may be split
// anywhere across pieces; a "<think>" anywhere but at the start (after white space) is reply text.
//
//   InlineThinking split(on_thought, on_reply);
//   for (auto piece : pieces) split.add(piece);   // each callback gets what its part grew by
//   split.finish();                               // the stream is over: what was held back goes out
#include <functional>
#include <string>
#include <string_view>

namespace zorv::model {

class InlineThinking {
 public:
  using Sink = std::function<void(std::string_view)>;
  InlineThinking(Sink on_thought, Sink on_reply) : on_thought_(std::move(on_thought)), on_reply_(std::move(on_reply)) {}

  void add(std::string_view piece);
  void finish();

 private:
  void add_thought(std::string_view piece);
  void emit_thought(std::string_view piece);

  Sink on_thought_;
  Sink on_reply_;
  enum class Lead { Open, Thinking, Reply } lead_ = Lead::Open;
  // The reply's start until it is known whether it thinks aloud; then a tail that may start "</think>".
  std::string held_;
  bool thought_begun_ = false;
};

// A whole reply at once (a request that did not stream): its leading thought, empty when it has
// none, and the reply after it.
struct ThoughtAndReply {
  std::string thought;
  std::string reply;
};
ThoughtAndReply split_inline_thinking(std::string_view text);

}  // namespace zorv::model
