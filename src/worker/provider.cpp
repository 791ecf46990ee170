#include "worker/provider.h"

#include "worker/catalogue.h"
#include "worker/events.h"

namespace zorv::worker {

namespace {

// Anthropic rejects an empty assistant turn; the request copy carries this instead.
constexpr std::string_view kEmptyAssistantPlaceholder = "(empty reply)";

struct Thinking {
  int budget_tokens;
};

std::optional<Thinking> anthropic_thinking(std::string_view level) {
  if (level == "low") return Thinking{4096};
  if (level == "medium") return Thinking{12000};
  if (level == "high") return Thinking{24000};
  if (level == "xhigh") return Thinking{48000};
  return std::nullopt;
}

constexpr int kAnswerTokens = 8192;

std::optional<std::string_view> openai_effort(std::string_view level) {
  if (level == "low" || level == "medium" || level == "high") return level;
  if (level == "xhigh") return "high";
  return std::nullopt;
}

Json ephemeral() { return Json{{"type", "ephemeral"}}; }

bool is_empty_content(const Json& content) {
  if (content.is_string()) return is_blank(content.get_ref<const std::string&>());
  return content.is_array() && content.empty();
}

// A text part: present only when the value is a text.
std::optional<std::string> text_member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The message's role, empty when it has none or it is not a text (never throws on odd history).
std::string_view role_of(const Json& message) {
  if (!message.is_object()) return {};
  const auto it = message.find("role");
  if (it == message.end() || !it->is_string()) return {};
  return it->get_ref<const std::string&>();
}

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

StreamDelta extract_stream_delta(bool openai_style, const Json& event) {
  StreamDelta d;
  if (!event.is_object()) return d;
  if (openai_style) {
    const auto choices = event.find("choices");
    if (choices == event.end() || !choices->is_array() || choices->empty()) return d;
    const Json& first = choices->front();
    if (!first.is_object()) return d;
    const auto delta = first.find("delta");
    if (delta == first.end()) return d;
    d.text = text_member(*delta, "content");
    d.reasoning = text_member(*delta, "reasoning_content");
    return d;
  }
  const auto type = event.find("type");
  if (type == event.end() || !type->is_string() || type->get_ref<const std::string&>() != "content_block_delta")
    return d;
  const auto delta = event.find("delta");
  if (delta == event.end()) return d;
  d.text = text_member(*delta, "text");
  d.reasoning = text_member(*delta, "thinking");
  return d;
}

std::optional<std::string> stream_error_message(const Json& event) {
  if (!event.is_object()) return std::nullopt;
  const auto error = event.find("error");
  const auto type = event.find("type");
  const bool anthropic_error = type != event.end() && type->is_string() && *type == "error";
  if (error == event.end() || error->is_null()) {
    if (anthropic_error) return std::string("unknown error");
    return std::nullopt;
  }
  if (auto m = text_member(*error, "message")) return m;
  if (error->is_string()) return error->get<std::string>();
  return dump(*error);
}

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
  for (auto& m : messages) {
    if (role_of(m) == "assistant" && m.contains("content") && is_empty_content(m["content"]))
      m["content"] = kEmptyAssistantPlaceholder;
  }
  int marked = 0;
  for (auto it = messages.rbegin(); it != messages.rend() && marked < 2; ++it) {
    if (role_of(*it) != "user") continue;
    ++marked;
    if (!it->contains("content")) continue;
    Json& content = (*it)["content"];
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
  body["messages"] = conversation.is_array() ? conversation : Json::array();
  body["stream"] = true;
  if (thinking_family(config.model, true) == ModelFamily::OpenAi) {
    if (auto effort = openai_effort(config.reasoning)) body["reasoning_effort"] = *effort;
  }
  platform::HttpRequest req;
  req.method = "POST";
  req.url = trim_trailing_slashes(config.base_url) + "/chat/completions";
  req.headers = {{"authorization", "Bearer " + config.api_key}, {"content-type", "application/json"}};
  req.body = dump(body);
  return req;
}

platform::HttpRequest build_completion_request(const WorkerConfig& config, const Json& conversation) {
  return is_openai_style(config.base_url) ? build_openai_request(config, conversation)
                                          : build_anthropic_request(config, conversation);
}

ReplyAccumulator::ReplyAccumulator(bool openai_style, Callbacks callbacks)
    : openai_style_(openai_style), callbacks_(std::move(callbacks)) {}

Status ReplyAccumulator::feed(std::string_view bytes) {
  std::optional<std::string> error;
  sse_.feed(bytes, [&](std::string_view payload) {
    if (error) return;
    auto event = read_stream_event(openai_style_, payload);
    if (!event) return;
    if (event->error) {
      error = std::move(event->error);
      return;
    }
    StreamDelta& d = event->delta;
    if (d.reasoning) {
      if (callbacks_.reasoning) callbacks_.reasoning(*d.reasoning);
    }
    if (d.text) {
      reply_ += *d.text;
      const std::size_t visible = visible_.update(reply_);
      if (visible > shown_) {
        const std::string_view piece = std::string_view(reply_).substr(shown_, visible - shown_);
        shown_ = visible;
        if (callbacks_.text) callbacks_.text(piece);
      }
    }
  });
  if (error) return fail(std::move(*error));
  return {};
}

std::string ReplyAccumulator::final_text() const {
  return std::string(trim_white_space(std::string_view(reply_).substr(0, find_tool_markup_start(reply_))));
}

Result<std::string> stream_completion(platform::HttpClient& client, const WorkerConfig& config,
                                      const Json& conversation, ModelCallTask& task) {
  using Kind = platform::HttpError::Kind;
  const bool openai_style = is_openai_style(config.base_url);
  auto stream = client.open(build_completion_request(config, conversation), task.cancel);
  if (!stream) {
    if (stream.error().kind == Kind::Cancelled) return fail("Cancelled");
    return fail("LLM request failed: " + stream.error().text);
  }

  const int status = stream->status();
  if (status < 200 || status > 299) {
    auto body = stream->read_rest();
    if (!body && body.error().kind == Kind::Cancelled) return fail("Cancelled");
    const std::string text = body ? decode_utf8_lossy(*body) : std::string();
    std::string message = text;
    const Json doc = Json::parse(text, nullptr, false);
    if (doc.is_object())
      if (const auto it = doc.find("error"); it != doc.end())
        if (auto m = text_member(*it, "message")) message = std::move(*m);
    return fail("Provider error (" + platform::status_text(status) + "): " + message);
  }

  const std::uint64_t text_id = ++task.event_ids;
  const std::uint64_t reasoning_id = ++task.event_ids;
  WorkerTextStream reasoning(task.events, task.task_id, ReasoningEvent{reasoning_id, {}});
  WorkerTextStream text(task.events, task.task_id, TextEvent{text_id, {}, true});
  ReplyAccumulator acc(openai_style, {[&](std::string_view piece) { reasoning.append(piece); },
                                      [&](std::string_view piece) { text.append(piece); }});
  for (;;) {
    if (platform::is_cancelled(task.cancel)) return fail("Cancelled");
    auto chunk = stream->next_chunk();
    if (!chunk) {
      if (chunk.error().kind == Kind::Cancelled) return fail("Cancelled");
      return fail("stream error: " + chunk.error().text);
    }
    if (!*chunk) break;
    if (auto fed = acc.feed(**chunk); !fed) return fail("stream error: " + fed.error().text);
  }
  if (std::string final_text = acc.final_text(); !final_text.empty())
    emit_worker_event(task.events, task.task_id, TextEvent{text_id, std::move(final_text), false});
  return acc.reply();
}

}  // namespace zorv::worker
