#include "backend/request.h"

#include <fmt/format.h>

#include "base/json_text.h"
#include "base/utf8.h"
#include "platform/web_url.h"

namespace zorv::backend {

namespace {

using Clock = std::chrono::steady_clock;
using platform::HttpHeader;

std::unexpected<AppError> request_failed(std::string_view why) { return fail("Request failed: " + std::string(why)); }


// RFC 9110 token characters: what a method or a header name is made of.
bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (const unsigned char c : s) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A header value may hold anything but the bytes that would end it or start another header.
bool is_safe_header_value(std::string_view v) { return v.find_first_of(std::string_view("\r\n\0", 3)) == v.npos; }

std::string visible_ascii_or_empty(std::optional<std::string_view> value) {
  if (!value) return {};
  for (const unsigned char c : *value)
    if (c != '\t' && (c < 32 || c > 126)) return {};
  return std::string(*value);
}

// The type only: a pair may hold a credential, and the rejection must not repeat it.
std::string invalid_type(const Json& found, std::string_view expected) {
  const std::string type = found.is_string()         ? "string"
                           : found.is_boolean()      ? "boolean"
                           : found.is_number_float() ? "floating point"
                           : found.is_number()       ? "integer"
                                                     : describe_json_value(found);
  return fmt::format("invalid type: {}, expected {}", type, expected);
}

bool is_followed_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The body up to the limit; a connection that breaks while it is read gives the empty text. The time
// limit or a cancel running out in the middle of it is the request's failure: a body cut short there
// is no answer of the server's, and shown as an empty one it would read as one.
Result<std::string> read_body(platform::HttpStream& stream, std::size_t max_body) {
  std::string raw;
  bool cut = false;
  for (;;) {
    auto chunk = stream.next_chunk();
    if (!chunk) {
      if (chunk.error().kind == platform::HttpError::Kind::Transport) return std::string();
      return fail(platform::http_failure("Request failed: ", chunk.error()));
    }
    if (!*chunk) break;
    raw += **chunk;
    if (raw.size() > max_body) {
      raw.resize(max_body);
      cut = true;
      break;
    }
  }
  // A character the limit split is dropped rather than shown as a replacement character.
  std::string text;
  if (cut) {
    text = Utf8StreamDecoder().feed(raw);
  } else {
    text = decode_utf8_lossy(raw);
  }
  if (text.size() > max_body) text.resize(cut_at_char_boundary(text, max_body).size());
  return text;
}

struct Hop {
  std::string method;
  std::string url;
  std::string body;
};

// The next hop of a redirect, as browsers take it: 303 turns everything but HEAD into a GET, and so
// do 301 and 302 a POST; a GET carries no body.
Hop redirected(const Hop& from, int status, std::string location) {
  Hop next{from.method, std::move(location), from.body};
  if ((status == 303 && from.method != "HEAD") || ((status == 301 || status == 302) && from.method == "POST")) {
    next.method = "GET";
    next.body.clear();
  }
  return next;
}

}  // namespace

void to_json(Json& j, const HttpReply& r) {
  j = Json::object();
  j["status"] = r.status;
  j["ok"] = r.ok;
  j["time_ms"] = r.time_ms;
  j["size"] = r.size;
  j["content_type"] = r.content_type;
  j["body"] = r.body;
}

std::expected<std::vector<HttpHeader>, std::string> parse_header_pairs(const Json& j) {
  if (!j.is_array()) return std::unexpected(invalid_type(j, "a sequence"));
  std::vector<HttpHeader> out;
  for (const Json& pair : j) {
    if (!pair.is_array()) return std::unexpected(invalid_type(pair, "a tuple of size 2"));
    if (pair.size() != 2) return std::unexpected(fmt::format("invalid length {}, expected a tuple of size 2", pair.size()));
    for (const Json& part : pair)
      if (!part.is_string()) return std::unexpected(invalid_type(part, "a string"));
    out.push_back({pair[0].get<std::string>(), pair[1].get<std::string>()});
  }
  return out;
}

Result<HttpReply> http_request(const TestRequest& request, const platform::CancelFlag& cancel,
                               const RequestLimits& limits) {
  const std::string method = ascii_upper(trim_white_space(request.method));
  if (!is_token(method)) return fail("Invalid method: " + request.method);

  // Read as a browser reads what is typed into its address bar: a space in the path is sent as %20.
  auto url = platform::parse_web_url(trim_white_space(request.url));
  if (!url) return request_failed("invalid URL: " + url.error());
  Hop hop{method, std::move(*url), {}};
  const auto given_origin = platform::url_origin(hop.url);
  if (!given_origin) return request_failed("only http and https URLs can be requested");

  std::vector<HttpHeader> headers;
  for (std::size_t i = 0; i < request.headers.size(); ++i) {
    const std::string_view name = trim_white_space(request.headers[i].name);
    if (name.empty()) continue;
    // The position, never the name or value: a header may carry a credential.
    if (!is_token(name)) return request_failed(fmt::format("invalid header name (header {})", i + 1));
    if (!is_safe_header_value(request.headers[i].value))
      return request_failed(fmt::format("invalid header value (header {})", i + 1));
    headers.push_back({std::string(name), request.headers[i].value});
  }
  if (request.body && method != "HEAD") hop.body = *request.body;

  platform::HttpClient client;
  const auto start = Clock::now();
  const auto deadline = start + limits.timeout;
  // Decided by the first connection: a request the user aimed at their own machine or network may be
  // redirected within it.
  bool started_local = false;
  bool refused = false;
  for (int redirects = 0;; ++redirects) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
      return fail(AppError::timed_out(fmt::format("Request failed: timed out after {} ms", limits.timeout.count())));

    platform::HttpRequest req;
    req.method = hop.method;
    req.url = hop.url;
    req.body = hop.body;
    req.timeout = left;
    if (platform::url_origin(hop.url) == given_origin) req.headers = headers;
    // Through a proxy the address is the proxy's and tells nothing of the target; the machine
    // itself never goes through one, so a hop into it is still judged on its own address.
    req.accept_peer = [&, first = redirects == 0, proxied = platform::goes_through_proxy(hop.url)](std::string_view address) {
      if (proxied) return true;
      if (first) {
        started_local = limits.is_local_address(address);
        return true;
      }
      if (started_local || !limits.is_local_address(address)) return true;
      refused = true;
      return false;
    };

    auto stream = client.open(req, cancel);
    if (!stream) {
      if (refused) return request_failed("redirect into a loopback, link-local or private address refused");
      return fail(platform::http_failure("Request failed: ", stream.error()));
    }
    const int status = stream->status();
    if (is_followed_redirect(status) && !stream->redirect_url().empty()) {
      if (redirects == limits.max_redirects)
        return request_failed(fmt::format("more than {} redirects", limits.max_redirects));
      if (!platform::url_origin(stream->redirect_url()))
        return request_failed("redirect to a URL that is not http or https");
      hop = redirected(hop, status, stream->redirect_url());
      continue;
    }

    HttpReply reply;
    reply.status = static_cast<std::uint16_t>(status);
    reply.ok = status >= 200 && status <= 299;
    reply.content_type = visible_ascii_or_empty(platform::find_header(stream->headers(), "content-type"));
    if (hop.method != "HEAD") {
      auto body = read_body(*stream, limits.max_body);
      if (!body) return std::unexpected(std::move(body.error()));
      reply.body = std::move(*body);
    }
    reply.size = reply.body.size();
    reply.time_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    return reply;
  }
}

}  // namespace zorv::backend
