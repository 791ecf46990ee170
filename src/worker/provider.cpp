/*
 * Builds the request for one model call in either the Anthropic Messages shape or the OpenAI chat
 * shape, chosen by the base URL, then streams the reply. Each stream delta goes through
 * ReplyAccumulator, which separates inline thinking from reply text, keeps the whole reply and
 * forwards only the growing part before tool markup. ReplyBlocks opens the reasoning and text
 * event streams on the first delta, taking two ids from the task's counter. Once the stream has
 * ended, one more text event under the same text id carries the trimmed visible text.
 */
#include "worker/provider.h"

#include "model/client.h"
#include "worker/catalogue.h"
#include "worker/events.h"

namespace zorv::worker {

namespace {

// Anthropic rejects an empty assistant turn; the request copy carries this instead.
constexpr std::string_view kEmptyAssistantPlaceholder = "(empty reply)";

struct Thinking {
  int budget_tokens;
};

// Any other level, the empty text included, sends no thinking block.
std::optional<Thinking> anthropic_thinking(std::string_view level) {
  if (level == "low") return Thinking{4096};
  if (level == "medium") return Thinking{12000};
  if (level == "high") return Thinking{24000};
  if (level == "xhigh") return Thinking{48000};
  return std::nullopt;
}

// Answer room on top of any thinking budget: "high" gives max_tokens 24000 + 8192 = 32192, and no
// thinking gives 8192.
constexpr int kAnswerTokens = 8192;

// "xhigh" is lowered to "high"; any other unknown level leaves reasoning_effort out of the body.
std::optional<std::string_view> openai_effort(std::string_view level) {
  if (level == "low" || level == "medium" || level == "high") return level;
  if (level == "xhigh") return "high";
  return std::nullopt;
}

Json ephemeral() { return Json{{"type", "ephemeral"}}; }

// Only a blank string or an empty array counts as empty; null, objects and numbers do not.
bool is_empty_content(const Json& content) {
  if (content.is_string()) return is_blank(content.get_ref<const std::string&>());
  return content.is_array() && content.empty();
}

// The message's role, empty when it has none or it is not a text (never throws on odd history).
std::string_view role_of(const Json& message) {
  if (!message.is_object()) return {};
  const auto it = message.find("role");
  if (it == message.end() || !it->is_string()) return {};
  return it->get_ref<const std::string&>();
}

// The replace handler turns invalid UTF-8 in the history into replacement characters instead of
// throwing.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The streamed `text` and `reasoning` blocks of one reply, ended (text first) when it is over.
struct ReplyBlocks {
  // Members start in declaration order, so the text id is taken before the reasoning id. Members
  // are destroyed in reverse order, so text is destroyed before reasoning.
  explicit ReplyBlocks(ModelCallTask& task)
      : text_id(++task.event_ids),
        reasoning(task.events, task.task_id, ReasoningEvent{++task.event_ids, {}}),
        text(task.events, task.task_id, TextEvent{text_id, {}, true}) {}
  std::uint64_t text_id;
  WorkerTextStream reasoning;
  WorkerTextStream text;
};

}  // namespace

// System messages with string content are joined with a blank line into one system block; a system
// message whose content is not a string is dropped. All other messages keep their order.
platform::HttpRequest build_anthropic_request(const WorkerConfig& config, const Json& conversation) {
  std::string system_text;
  bool first = true;
  Json messages = Json::array();
  if (conversation.is_array()) {
    for (const auto& m : conversation) {
      if (role_of(m) == "system") {
        if (const auto it = m.find("content"); it != m.end() && it->is_string()) {
          if (!first) system_text += "\n\n";
          system_text += it->get_ref<const std::string&>();
          first = false;
        }
        continue;
      }
      messages.push_back(m);
    }
  }
  // Only the request copy changes; the caller's conversation keeps its empty turn.
  for (auto& m : messages) {
    if (role_of(m) == "assistant" && m.contains("content") && is_empty_content(m["content"]))
      m["content"] = kEmptyAssistantPlaceholder;
  }
  // Marks the last two user messages from the end for caching. A user message without content
  // still counts toward the two, and content of any other shape is left unmarked.
  int marked = 0;
  for (auto it = messages.rbegin(); it != messages.rend() && marked < 2; ++it) {
    if (role_of(*it) != "user") continue;
    ++marked;
    if (!it->contains("content")) continue;
    Json& content = (*it)["content"];
    // A string becomes a one-element text block array, since cache_control can only sit on a
    // block.
    if (content.is_string()) {
      Json block = Json::object();
      block["type"] = "text";
      block["text"] = content;
      block["cache_control"] = ephemeral();
      content = Json::array({block});
    } else if (content.is_array() && !content.empty() && content.back().is_object()) {
      content.back()["cache_control"] = ephemeral();
    }
  }

  const bool thinking_family_ok = thinking_family(config.model, false) == ModelFamily::Anthropic;
  const auto thinking = thinking_family_ok ? anthropic_thinking(config.reasoning) : std::nullopt;

  Json body = Json::object();
  body["model"] = config.model;
  body["max_tokens"] = thinking ? thinking->budget_tokens + kAnswerTokens : kAnswerTokens;
  Json system_block = Json::object();
  system_block["type"] = "text";
  system_block["text"] = system_text;
  system_block["cache_control"] = ephemeral();
  body["system"] = Json::array({system_block});
  body["messages"] = std::move(messages);
  body["stream"] = true;
  if (thinking) {
    Json t = Json::object();
    t["type"] = "enabled";
    t["budget_tokens"] = thinking->budget_tokens;
    body["thinking"] = std::move(t);
  }

  platform::HttpRequest req;
  req.method = "POST";
  req.url = trim_trailing_slashes(config.base_url) + "/v1/messages";
  req.headers = {{"x-api-key", config.api_key},
                 {"anthropic-version", "2023-06-01"},
                 {"anthropic-beta", "prompt-caching-2024-07-31"},
                 {"content-type", "application/json"}};
  req.body = dump(body);
  return req;
}

platform::HttpRequest build_openai_request(const WorkerConfig& config, const Json& conversation) {
  Json body = Json::object();
  body["model"] = config.model;
  // System messages stay inline here; a conversation that is not an array is sent as no messages.
  body["messages"] = conversation.is_array() ? conversation : Json::array();
  body["stream"] = true;
  if (thinking_family(config.model, true) == ModelFamily::OpenAi) {
    if (auto effort = openai_effort(config.reasoning)) body["reasoning_effort"] = *effort;
  }
  return model::chat_request(config.base_url, config.api_key, dump(body));
}

platform::HttpRequest build_completion_request(const WorkerConfig& config, const Json& conversation) {
  return is_openai_style(config.base_url) ? build_openai_request(config, conversation)
                                          : build_anthropic_request(config, conversation);
}

// The splitter's second callback feeds reply text back into this object, which is why copies are
// deleted.
ReplyAccumulator::ReplyAccumulator(Callbacks callbacks)
    : callbacks_(std::move(callbacks)),
      thinking_([this](std::string_view piece) { if (callbacks_.reasoning) callbacks_.reasoning(piece); },
                [this](std::string_view piece) { append_reply(piece); }) {}

// Provider-side reasoning goes out before this delta's text, whose inline thinking reaches the
// same callback through the splitter.
void ReplyAccumulator::add(const model::StreamDelta& d) {
  if (d.reasoning) {
    if (callbacks_.reasoning) callbacks_.reasoning(*d.reasoning);
  }
  if (d.text) thinking_.add(*d.text);
}

// The tracker needs the whole reply each time. The example "Hi <rea" shows "Hi ", and "Hi
// <read_file>" then adds nothing, because the prefix is final once markup is found.
void ReplyAccumulator::append_reply(std::string_view piece) {
  reply_ += piece;
  const std::size_t visible = visible_.update(reply_);
  if (visible > shown_) {
    const std::string_view shown = std::string_view(reply_).substr(shown_, visible - shown_);
    shown_ = visible;
    if (callbacks_.text) callbacks_.text(shown);
  }
}

void ReplyAccumulator::finish() { thinking_.finish(); }

std::string ReplyAccumulator::final_text() const {
  return std::string(trim_white_space(std::string_view(reply_).substr(0, find_tool_markup_start(reply_))));
}

Result<std::string> stream_completion(platform::HttpClient& client, const WorkerConfig& config,
                                      const Json& conversation, ModelCallTask& task) {
  model::Request request{build_completion_request(config, conversation),
                         is_openai_style(config.base_url) ? model::Dialect::OpenAi : model::Dialect::Anthropic};
  // The reply's two blocks take their ids when its first event arrives (a refused call takes none).
  std::optional<ReplyBlocks> blocks;
  // Both callbacks dereference blocks unchecked, so open_blocks must run before every acc.add.
  const auto open_blocks = [&]() -> ReplyBlocks& {
    if (!blocks) blocks.emplace(task);
    return *blocks;
  };
  ReplyAccumulator acc({[&](std::string_view piece) { blocks->reasoning.append(piece); },
                        [&](std::string_view piece) { blocks->text.append(piece); }});
  auto reply = model::stream(client, request, task.cancel, [&](const model::StreamDelta& d) {
    open_blocks();
    acc.add(d);
  });
  // A failed call returns before finish, so text still held back by the splitter is never shown.
  if (!reply) return fail(std::move(reply.error()));
  acc.finish();
  // Opens the blocks even when no delta arrived, so the final event always has a text id.
  const std::uint64_t text_id = open_blocks().text_id;
  if (std::string final_text = acc.final_text(); !final_text.empty())
    emit_worker_event(task.events, task.task_id, TextEvent{text_id, std::move(final_text), false});
  // The whole reply, tool markup included, goes back for parsing, not only the visible part.
  return acc.reply();
}

}  // namespace zorv::worker
