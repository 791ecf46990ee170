/*
 * Has the deployment's default provider summarize a pasted API specification in one non-streamed
 * OpenAI-style chat request. spec_for_summary lays out, masks and cuts the text. summarize_backend
 * puts the instruction resource in the system message and the spec in the user message, sends them
 * through model::complete and takes the first choice's content. backend_summarize only picks the
 * base URL and the key.
 */
#include "backend/summary.h"

#include "base/json_layout.h"
#include "base/resources.h"
#include "model/client.h"
#include "model/inline_thinking.h"
#include "platform/http.h"
#include "scanner/scanner.h"

namespace zorv::backend {

namespace {

// The first `count` characters of valid UTF-8 text.
std::string_view first_chars(std::string_view s, std::size_t count) {
  std::size_t i = 0;
  // Each step takes one lead byte, then every continuation byte (10xxxxxx) after it: for "é",
  // bytes C3 A9, i ends at 2 after one character.
  for (std::size_t n = 0; i < s.size() && n < count; ++n) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return s.substr(0, i);
}

// Any step that is missing or of the wrong type gives "" instead of an error, so a reply of
// unexpected shape summarises as empty.
std::string first_choice_content(const Json& body) {
  if (!body.is_object()) return {};
  const auto choices = body.find("choices");
  if (choices == body.end() || !choices->is_array() || choices->empty()) return {};
  const Json& first = choices->front();
  if (!first.is_object()) return {};
  const auto message = first.find("message");
  if (message == first.end() || !message->is_object()) return {};
  const auto content = message->find("content");
  if (content == message->end() || !content->is_string()) return {};
  // A local model's reasoning written ahead of the summary is no part of it.
  return model::split_inline_thinking(content->get<std::string>()).reply;
}

// The summary's own texts: a refusal is its status alone, and a cancel or a time-out is a failed request.
constexpr model::Wording kWording{
    .cancelled = "AI request failed: {}",
    .not_sent = "AI request failed: {}",
    .not_sent_in_time = "AI request failed: {}",
    .broken_off = "AI request failed: {}",
    .undecodable = "error decoding response body",
    .refused = "AI error: {}",
};

}  // namespace

std::string spec_for_summary(std::string_view spec) {
  // The cut comes after masking, so it measures the masked text that is actually sent.
  std::string masked = scanner::mask_secrets(one_member_per_line(spec), scanner::kSecretMask);
  // Measured in bytes, cut in characters: 20,000 ASCII bytes keep 14,000, while 10,000 two-byte
  // characters (20,000 bytes) are all kept.
  if (masked.size() > kSpecLimit) masked.resize(first_chars(masked, kSpecLimit).size());
  return masked;
}

Result<std::string> summarize_backend(const SummaryProvider& provider, std::string_view spec,
                                      const platform::CancelFlag& cancel) {
  Json messages = Json::array();
  messages.push_back(Json{{"role", "system"}, {"content", resource_text("backend/summary_instruction.txt")}});
  messages.push_back(Json{{"role", "user"}, {"content", "Summarize this backend:\n\n" + spec_for_summary(spec)}});
  const Json body{{"model", model::kDefaultModel}, {"stream", false}, {"messages", std::move(messages)}};
  // The replace handler turns invalid UTF-8 from the pasted spec into U+FFFD instead of throwing
  // during dump.
  model::Request request{
      model::chat_request(provider.base_url, provider.api_key, body.dump(-1, ' ', false, Json::error_handler_t::replace)),
      model::Dialect::OpenAi, kWording};
  request.http.timeout = provider.timeout;
  platform::HttpClient client;
  auto reply = model::complete(client, request, cancel);
  // The error keeps its kind, so a cancel or time-out stays Cancelled or TimedOut, worded by
  // kWording.
  if (!reply) return fail(std::move(reply.error()));
  return first_choice_content(*reply);
}

Result<std::string> backend_summarize(AppState& state, const Deployment& deployment, std::string_view spec,
                                      const platform::CancelFlag& cancel) {
  // Unreadable settings leave the deployment's own key.
  const auto ai = model::read_ai_settings(state);
  // Only the key comes from the settings; the base URL is always the deployment's.
  const std::string key = ai ? model::resolve_api_key(*ai, deployment) : deployment.default_provider_key;
  return summarize_backend({deployment.default_provider_base_url, key}, spec, cancel);
}

}  // namespace zorv::backend
