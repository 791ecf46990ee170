#include "model/inline_thinking.h"

#include <algorithm>
#include <utility>

#include "base/utf8.h"

namespace zorv::model {
namespace {

constexpr std::string_view kOpen = "<think>";
constexpr std::string_view kClose = "</think>";

// The length of the longest end of `text` that is a proper start of `tag`.
std::size_t tag_start_at_end(std::string_view text, std::string_view tag) {
  for (std::size_t n = std::min(text.size(), tag.size() - 1); n > 0; --n)
    if (tag.starts_with(text.substr(text.size() - n))) return n;
  return 0;
}

}  // namespace

void InlineThinking::add(std::string_view piece) {
  if (lead_ == Lead::Reply) return on_reply_(piece);
  if (lead_ == Lead::Thinking) return add_thought(piece);
  if (piece.empty() && held_.empty()) return on_reply_(piece);  // tells nothing: passed on as it came
  held_ += piece;
  const std::string_view start = trim_start_white_space(held_);
  if (start.size() < kOpen.size() && kOpen.starts_with(start)) return;  // may still open one
  if (!start.starts_with(kOpen)) {
    lead_ = Lead::Reply;
    return on_reply_(std::exchange(held_, {}));
  }
  lead_ = Lead::Thinking;
  const std::string rest(start.substr(kOpen.size()));
  held_.clear();
  add_thought(rest);
}

void InlineThinking::add_thought(std::string_view piece) {
  held_ += piece;
  const std::size_t close = held_.find(kClose);
  const std::size_t thought = close == std::string::npos ? held_.size() - tag_start_at_end(held_, kClose) : close;
  emit_thought(std::string_view(held_).substr(0, thought));
  if (close == std::string::npos) {
    held_.erase(0, thought);
    return;
  }
  lead_ = Lead::Reply;
  const std::string rest(trim_start_white_space(std::string_view(held_).substr(close + kClose.size())));
  held_.clear();
  if (!rest.empty()) on_reply_(rest);
}

// White space before the first word of a thought is none: "<think>\n\n</think>", which models
// asked not to think still write, shows no empty reasoning.
void InlineThinking::emit_thought(std::string_view piece) {
  if (!thought_begun_) piece = trim_start_white_space(piece);
  if (piece.empty()) return;
  thought_begun_ = true;
  on_thought_(piece);
}

void InlineThinking::finish() {
  const std::string held = std::exchange(held_, {});
  if (held.empty()) return;
  if (lead_ == Lead::Thinking)
    emit_thought(held);
  else
    on_reply_(held);
}

ThoughtAndReply split_inline_thinking(std::string_view text) {
  ThoughtAndReply out;
  InlineThinking split([&](std::string_view t) { out.thought += t; }, [&](std::string_view r) { out.reply += r; });
  split.add(text);
  split.finish();
  return out;
}

}  // namespace zorv::model
