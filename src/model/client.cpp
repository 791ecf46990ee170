#include "model/client.h"

#include "base/template.h"
#include "base/text.h"
#include "base/utf8.h"

namespace zorv::model {

namespace {

using HttpKind = platform::HttpError::Kind;

AppError worded(std::string_view text, std::string_view detail, AppError::Kind kind = AppError::Kind::Message) {
  return {kind, fill_template(text, {detail})};
}

// A failure of the transport: a cancel, a time-out (worded as `failed`), or `failed`.
AppError transport_failure(const Wording& w, const platform::HttpError& e, std::string_view failed,
                           std::string_view failed_in_time) {
  switch (e.kind) {
    case HttpKind::Cancelled: return worded(w.cancelled, e.text, AppError::Kind::Cancelled);
    case HttpKind::TimedOut: return worded(failed_in_time, e.text, AppError::Kind::TimedOut);
    case HttpKind::Transport: break;
  }
  return worded(failed, e.text);
}

bool success(int status) { return status >= 200 && status <= 299; }

// The JSON library's description without its "[json.exception.…] " tag.
std::string parse_failure_text(const Json::exception& ex) {
  std::string_view what = ex.what();
  if (what.starts_with('[')) {
    if (auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return std::string(what);
}

constexpr std::string_view kWebPageInsteadOfReply =
    "the address answered with a web page, not the model's reply: check the base URL, or sign in to the network first";

// A body this long that framed no event is not a whole JSON reply worth reading.
constexpr std::size_t kMaxUnframedBody = 1 << 20;

// A 2xx body that framed no event but is one JSON object: a server that ignored "stream" and sent the
// whole completion, or one that reports a failure with a success status (LM Studio answers a path it
// does not serve with 200 and {"error": …}). None when the body is neither.
std::optional<Result<StreamDelta>> read_unframed_reply(int status, std::string_view body, const Wording& w) {
  // A network's sign-in page, or a site's own page at a base URL that is not the API's: no model spoke.
  if (const std::string_view start = trim_white_space(body.substr(0, 512)); start.starts_with('<'))
    return fail(provider_failure(status, kWebPageInsteadOfReply, w.unexplained));
  const Json doc = Json::parse(body, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  if (const auto error = doc.find("error"); error != doc.end() && !error->is_null())
    return fail(provider_failure(status, body, w.unexplained));
  const auto choices = doc.find("choices");
  if (choices == doc.end() || !choices->is_array() || choices->empty() || !choices->front().is_object())
    return std::nullopt;
  const auto message = choices->front().find("message");
  if (message == choices->front().end()) return std::nullopt;
  // The message reads like a chunk's delta.
  return extract_stream_delta(true, Json{{"choices", Json::array({Json{{"delta", *message}}})}});
}

}  // namespace

std::string EventReader::error_field_message(std::string_view value) {
  const Json doc = Json::parse(value, nullptr, false);
  if (doc.is_object())
    if (const auto m = doc.find("message"); m != doc.end() && m->is_string()) return m->get<std::string>();
  return std::string(value);
}

std::string chat_url(std::string_view base_url) {
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  return std::string(base_url) + "/chat/completions";
}

platform::HttpRequest chat_request(std::string_view base_url, std::string_view api_key, std::string body) {
  platform::HttpRequest r;
  r.method = "POST";
  r.url = chat_url(base_url);
  r.headers = {{"Authorization", "Bearer " + std::string(api_key)}, {"content-type", "application/json"}};
  r.body = std::move(body);
  return r;
}

AppError provider_failure(int status, std::string_view body, std::optional<std::string_view> unexplained) {
  std::string text = decode_utf8_lossy(body);
  std::optional<std::string> message;
  const Json doc = Json::parse(text, nullptr, false);
  if (doc.is_object())
    if (const auto error = doc.find("error"); error != doc.end() && error->is_object())
      if (const auto m = error->find("message"); m != error->end() && m->is_string()) message = m->get<std::string>();
  if (!message) message = unexplained ? std::string(*unexplained) : std::move(text);
  return AppError::message("Provider error (" + platform::status_text(status) + "): " + *message);
}

Result<Json> complete(platform::HttpClient& client, const Request& request, const platform::CancelFlag& cancel) {
  const Wording& w = request.wording;
  auto reply = client.open(request.http, cancel);
  if (!reply) return fail(transport_failure(w, reply.error(), w.not_sent, w.not_sent_in_time));
  const int status = reply->status();
  if (!success(status) && w.refused) return fail(worded(*w.refused, platform::status_text(status)));
  auto text = reply->read_rest();
  if (!text) return fail(transport_failure(w, text.error(), w.broken_off, w.broken_off));
  Json body;
  try {
    body = Json::parse(*text);
  } catch (const Json::exception& ex) {
    return fail(worded(w.undecodable, parse_failure_text(ex)));
  }
  if (!success(status)) return fail(provider_failure(status, *text, w.unexplained));
  return body;
}

Result<std::string> stream(platform::HttpClient& client, const Request& request, const platform::CancelFlag& cancel,
                           const std::function<void(const StreamDelta&)>& on_piece) {
  const Wording& w = request.wording;
  auto reply = client.open(request.http, cancel);
  if (!reply) return fail(transport_failure(w, reply.error(), w.not_sent, w.not_sent_in_time));
  if (const int status = reply->status(); !success(status)) {
    auto body = reply->read_rest();
    if (!body && body.error().kind == HttpKind::Cancelled)
      return fail(worded(w.cancelled, body.error().text, AppError::Kind::Cancelled));
    return fail(provider_failure(status, body ? *body : std::string_view(), w.unexplained));
  }

  std::string text;
  EventReader events(request.dialect);
  bool framed = false;   // an event was read
  std::string unframed;  // the body so far, while no event was
  const auto take = [&](const StreamDelta& d) {
    if (d.text) text += *d.text;
    on_piece(d);
  };
  for (;;) {
    if (platform::is_cancelled(cancel)) return fail(worded(w.cancelled, "Cancelled", AppError::Kind::Cancelled));
    auto chunk = reply->next_chunk();
    if (!chunk) return fail(transport_failure(w, chunk.error(), w.broken_off, w.broken_off));
    if (!*chunk) break;
    if (!framed && unframed.size() <= kMaxUnframedBody) unframed += **chunk;
    auto error = events.feed(**chunk, [&](const StreamDelta& d) {
      framed = true;
      take(d);
    });
    if (error) return fail(worded(w.broken_off, *error));
  }
  if (!framed && unframed.size() <= kMaxUnframedBody) {
    if (auto whole = read_unframed_reply(reply->status(), unframed, w)) {
      if (!*whole) return fail(std::move(whole->error()));
      take(**whole);
    }
  }
  return text;
}

}  // namespace zorv::model
