#include "backend/summary.h"

#include "base/resources.h"
#include "model/client.h"
#include "platform/http.h"
#include "scanner/scanner.h"

namespace zorv::backend {

namespace {

// The first `count` characters of valid UTF-8 text.
std::string_view first_chars(std::string_view s, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; i < s.size() && n < count; ++n) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return s.substr(0, i);
}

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
  return content->get<std::string>();
}

// Whether brackets outside strings nest deeper than `limit` (the serializer recurses per level).
bool nests_deeper_than(std::string_view json, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > limit) return true;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return false;
}

std::size_t skip_white_space(std::string_view s, std::size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  return i;
}

// A JSON document is laid out one member per line before it is scanned: the scanner reads key/value
// lines, and in a minified document the first key would take the whole rest of it as its value. The
// layout is a one-space indent, as the JSON library writes it, made token by token from the valid
// text: keys, strings and numbers stay as written (a repeated key, "1.0e5"), only white space changes.
std::string one_member_per_line(std::string_view spec) {
  // The library reads a NUL as the end of its input: past one the text is no longer what it checked.
  if (nests_deeper_than(spec, 256) || spec.find('\0') != std::string_view::npos) return std::string(spec);
  const std::size_t first = skip_white_space(spec, 0);
  if (first == spec.size() || (spec[first] != '{' && spec[first] != '[') || !Json::accept(spec))
    return std::string(spec);
  std::string out;
  out.reserve(spec.size() + spec.size() / 2);
  std::size_t depth = 0;
  const auto new_line = [&] {
    out += '\n';
    out.append(depth, ' ');
  };
  for (std::size_t i = first; i < spec.size();) {
    const char c = spec[i];
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        ++i;
        break;
      case '"': {
        std::size_t j = i + 1;
        while (spec[j] != '"') j += spec[j] == '\\' ? 2 : 1;
        out.append(spec.substr(i, j + 1 - i));
        i = j + 1;
        break;
      }
      case '{':
      case '[': {
        const std::size_t next = skip_white_space(spec, i + 1);
        out += c;
        if (spec[next] == (c == '{' ? '}' : ']')) {
          out += spec[next];
          i = next + 1;
        } else {
          ++depth;
          new_line();
          i = next;
        }
        break;
      }
      case '}':
      case ']':
        --depth;
        new_line();
        out += c;
        ++i;
        break;
      case ',':
        out += ',';
        new_line();
        ++i;
        break;
      case ':':
        out += ": ";
        ++i;
        break;
      default: {
        // A number or a literal: up to the next white space or structural byte.
        const std::size_t end = spec.find_first_of(" \t\n\r,:]}", i);
        const std::size_t stop = end == std::string_view::npos ? spec.size() : end;
        out.append(spec.substr(i, stop - i));
        i = stop;
        break;
      }
    }
  }
  return out;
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
  std::string masked = scanner::mask_secrets(one_member_per_line(spec), scanner::kSecretMask);
  if (masked.size() > kSpecLimit) masked.resize(first_chars(masked, kSpecLimit).size());
  return masked;
}

Result<std::string> summarize_backend(const SummaryProvider& provider, std::string_view spec,
                                      const platform::CancelFlag& cancel) {
  Json messages = Json::array();
  messages.push_back(Json{{"role", "system"}, {"content", resource_text("backend/summary_instruction.txt")}});
  messages.push_back(Json{{"role", "user"}, {"content", "Summarize this backend:\n\n" + spec_for_summary(spec)}});
  const Json body{{"model", model::kDefaultModel}, {"stream", false}, {"messages", std::move(messages)}};
  model::Request request{
      model::chat_request(provider.base_url, provider.api_key, body.dump(-1, ' ', false, Json::error_handler_t::replace)),
      model::Dialect::OpenAi, kWording};
  request.http.timeout = provider.timeout;
  platform::HttpClient client;
  auto reply = model::complete(client, request, cancel);
  if (!reply) return fail(std::move(reply.error()));
  return first_choice_content(*reply);
}

Result<std::string> backend_summarize(AppState& state, const Deployment& deployment, std::string_view spec,
                                      const platform::CancelFlag& cancel) {
  // Unreadable settings leave the deployment's own key.
  const auto ai = model::read_ai_settings(state);
  const std::string key = ai ? model::resolve_api_key(*ai, deployment) : deployment.default_provider_key;
  return summarize_backend({deployment.default_provider_base_url, key}, spec, cancel);
}

}  // namespace zorv::backend
