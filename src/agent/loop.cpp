#include "agent/loop.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "agent/events.h"
#include "base/resources.h"
#include "base/template.h"
#include "base/text.h"
#include "model/client.h"
#include "model/inline_thinking.h"
#include "platform/fs.h"
#include "platform/http.h"

namespace zorv::agent {

namespace {

std::unexpected<AppError> cancelled_by_user() { return fail(AppError::cancelled(std::string(kCancelledByUser))); }

std::string compact(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json text_message(std::string_view role, std::string_view content) {
  Json m = Json::object();
  m["role"] = role;
  m["content"] = content;
  return m;
}

// What a reply asks for: its text and its tool calls (an empty array when it has none).
struct ModelReply {
  std::string text;
  Json calls = Json::array();
  // DeepSeek's reasoning models want it back beside the calls, or refuse the next request.
  std::optional<std::string> reasoning;
};

ModelReply read_reply(const Json& body) {
  ModelReply r;
  if (!body.is_object()) return r;
  auto choices = body.find("choices");
  if (choices == body.end() || !choices->is_array() || choices->empty()) return r;
  const Json& first = choices->front();
  if (!first.is_object()) return r;
  auto message = first.find("message");
  if (message == first.end() || !message->is_object()) return r;
  // A local model's reasoning written ahead of the reply is neither shown as its text nor sent back.
  if (auto c = message->find("content"); c != message->end() && c->is_string())
    r.text = model::split_inline_thinking(c->get<std::string>()).reply;
  if (auto t = message->find("tool_calls"); t != message->end() && t->is_array()) r.calls = *t;
  if (auto rc = message->find("reasoning_content"); rc != message->end() && rc->is_string())
    r.reasoning = rc->get<std::string>();
  return r;
}

// The agent parses every reply before it looks at the status: a body that is not JSON is a parse
// failure even on a refusal.
constexpr model::Wording kWording{
    .cancelled = kCancelledByUser,
    .broken_off = "LLM response parse failed: {}",
    .undecodable = "LLM response parse failed: error decoding response body: {}",
    .unexplained = "unknown provider error",
};

// One request and its reply: the parsed body of a 2xx answer, or the error that ends the task.
Result<Json> request_completion(platform::HttpClient& client, const AgentTaskInputs& in,
                                const Conversation& conversation, const platform::CancelFlag& cancel) {
  const model::Request request{model::chat_request(in.base_url, in.api_key, conversation.request_body(in.model)),
                               model::Dialect::OpenAi, kWording};
  return model::complete(client, request, cancel);
}

}  // namespace

std::string agent_system_prompt(std::string_view project_path) {
  return fill_template(resource_text("agent/system_prompt.txt"), {project_path});
}

void Conversation::append(const Json& message) {
  if (count_++ > 0) messages_ += ',';
  messages_ += compact(message);
}

std::string Conversation::request_body(std::string_view model) const {
  static const std::string tools = compact(agent_tool_schemas());
  const std::string model_text = compact(Json(model));
  std::string body;
  body.reserve(messages_.size() + tools.size() + model_text.size() + 64);
  body += "{\"model\":";
  body += model_text;
  body += ",\"messages\":[";
  body += messages_;
  body += "],\"tools\":";
  body += tools;
  body += ",\"tool_choice\":\"auto\"}";
  return body;
}

Status agent_loop(platform::EventSink& sink, std::string_view task_id, const platform::CancelFlag& cancel,
                  const AgentTaskInputs& in, const AgentLoopOptions& options) {
  if (!platform::is_directory(in.project_path)) return fail(fmt::format("Project path not found: {}", in.project_path));

  platform::HttpClient client;
  const ToolEnv env{in.project_path, cancel, options.command_timeout, options.kill_grace};
  auto emit = [&](std::string kind, std::string content, std::optional<std::string> tool = std::nullopt) {
    emit_agent_event(sink, {std::string(task_id), std::move(kind), std::move(content), std::move(tool)});
  };

  Conversation conversation;
  conversation.append(text_message("system", agent_system_prompt(in.project_path)));
  conversation.append(text_message("user", in.prompt));

  for (int iteration = 0;;) {
    if (iteration == kMaxIterations)
      return fail(fmt::format("Stopped after {} iterations without completion", kMaxIterations));
    ++iteration;
    if (platform::is_cancelled(cancel)) return cancelled_by_user();

    auto body = request_completion(client, in, conversation, cancel);
    if (!body) return std::unexpected(body.error());
    ModelReply reply = read_reply(*body);
    if (!reply.text.empty()) emit("assistant", reply.text);
    if (reply.calls.empty()) return {};

    Json assistant = text_message("assistant", reply.text);
    assistant["tool_calls"] = reply.calls;
    if (reply.reasoning) assistant["reasoning_content"] = *reply.reasoning;
    conversation.append(assistant);

    for (const Json& raw : reply.calls) {
      if (platform::is_cancelled(cancel)) return cancelled_by_user();
      const AgentToolCall call = AgentToolCall::from_json(raw);
      emit("tool_call", describe_tool_call(call), call.name);
      auto outcome = run_agent_tool(env, call);
      // A command killed by the cancel ends the task now rather than at the next check point.
      if (!outcome && outcome.error().is_cancelled()) return cancelled_by_user();
      const std::string result = outcome ? std::move(outcome->text) : "ERROR: " + app_error_display(outcome.error());
      const std::size_t unread = outcome ? outcome->unread : 0;
      // A command's exit line stays after the cut: a failed run whose long output was cut must not read
      // as one that ended well.
      const std::size_t exit_at = outcome && call.name == "run_command" ? result.rfind("\n[exit: ") : std::string::npos;
      auto cut = [&](std::size_t limit) {
        if (unread > 0 && result.size() <= limit) return truncate_chars_note(result, limit, unread);
        return cut_keeping_last_line(result, exit_at, limit, [&](std::string_view text, std::size_t max) {
          return truncate_chars_note(text, max, unread);
        });
      };
      emit("tool_result", cut(kEventResultLimit), outcome ? call.name : fmt::format("{} (failed)", call.name));
      Json tool_message = Json::object();
      tool_message["role"] = "tool";
      tool_message["tool_call_id"] = call.id;
      tool_message["content"] = cut(kModelResultLimit);
      conversation.append(tool_message);
    }
  }
}

}  // namespace zorv::agent
