#include "agent/loop.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "agent/events.h"
#include "base/resources.h"
#include "base/template.h"
#include "platform/fs.h"
#include "platform/http.h"

namespace zorv::agent {

namespace {

using HttpKind = platform::HttpError::Kind;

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
  if (auto c = message->find("content"); c != message->end() && c->is_string()) r.text = c->get<std::string>();
  if (auto t = message->find("tool_calls"); t != message->end() && t->is_array()) r.calls = *t;
  return r;
}

// The JSON library's description without its "[json.exception.…] " tag.
std::string parse_failure_text(const Json::exception& ex) {
  std::string_view what = ex.what();
  if (what.starts_with('[')) {
    if (auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return std::string(what);
}

std::string provider_error_message(const Json& body) {
  if (body.is_object())
    if (auto e = body.find("error"); e != body.end() && e->is_object())
      if (auto m = e->find("message"); m != e->end() && m->is_string()) return m->get<std::string>();
  return "unknown provider error";
}

// One request and its reply: the parsed body of a 2xx answer, or the error that ends the task.
Result<Json> request_completion(platform::HttpClient& client, const std::string& url, const AgentTaskInputs& in,
                                const Conversation& conversation, const platform::CancelFlag& cancel) {
  platform::HttpRequest req;
  req.method = "POST";
  req.url = url;
  req.headers.push_back({"Authorization", "Bearer " + in.api_key});
  req.headers.push_back({"content-type", "application/json"});
  req.body = conversation.request_body(in.model);

  auto stream = client.open(req, cancel);
  if (!stream) {
    if (stream.error().kind == HttpKind::Cancelled) return cancelled_by_user();
    return fail("LLM request failed: " + stream.error().text);
  }
  auto text = stream->read_rest();
  if (!text) {
    if (text.error().kind == HttpKind::Cancelled) return cancelled_by_user();
    return fail("LLM response parse failed: " + text.error().text);
  }
  Json body;
  try {
    body = Json::parse(*text);
  } catch (const Json::exception& ex) {
    return fail(fmt::format("LLM response parse failed: error decoding response body: {}", parse_failure_text(ex)));
  }
  const int status = stream->status();
  if (status < 200 || status > 299)
    return fail(fmt::format("Provider error ({}): {}", platform::status_text(status), provider_error_message(body)));
  return body;
}

}  // namespace

std::string agent_system_prompt(std::string_view project_path) {
  return fill_template(resource_text("agent/system_prompt.txt"), {project_path});
}

std::string chat_completions_url(std::string_view base_url) {
  while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
  return std::string(base_url) + "/chat/completions";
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
  const std::string url = chat_completions_url(in.base_url);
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

    auto body = request_completion(client, url, in, conversation, cancel);
    if (!body) return std::unexpected(body.error());
    ModelReply reply = read_reply(*body);
    if (!reply.text.empty()) emit("assistant", reply.text);
    if (reply.calls.empty()) return {};

    Json assistant = text_message("assistant", reply.text);
    assistant["tool_calls"] = reply.calls;
    conversation.append(assistant);

    for (const Json& raw : reply.calls) {
      if (platform::is_cancelled(cancel)) return cancelled_by_user();
      const AgentToolCall call = AgentToolCall::from_json(raw);
      emit("tool_call", describe_tool_call(call), call.name);
      auto outcome = run_agent_tool(env, call);
      // A command killed by the cancel ends the task now rather than at the next check point.
      if (!outcome && outcome.error().is_cancelled()) return cancelled_by_user();
      const std::string result = outcome ? std::move(*outcome) : "ERROR: " + app_error_display(outcome.error());
      emit("tool_result", truncate_chars_note(result, kEventResultLimit),
           outcome ? call.name : fmt::format("{} (failed)", call.name));
      Json tool_message = Json::object();
      tool_message["role"] = "tool";
      tool_message["tool_call_id"] = call.id;
      tool_message["content"] = truncate_chars_note(result, kModelResultLimit);
      conversation.append(tool_message);
    }
  }
}

}  // namespace zorv::agent
