#pragma once
// The program's one HTTP client (libcurl). Requests carry headers and a raw, JSON or form body; the
// response body can be read whole or chunk by chunk. Every wait (connect, head, body) checks the
// caller's cancel flag at least every 100 ms. There is no time-out unless the request sets one, the
// proxy variables of the environment are honoured (http_proxy/HTTP_PROXY, https_proxy/HTTPS_PROXY,
// all_proxy, no_proxy), only http and https are spoken, and redirects are not followed unless a request
// asks for them (a 3xx comes back as the response), so credential headers never travel to another host.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "platform/runtime.h"

namespace zorv::platform {

// Whether a request to the URL goes through a proxy of the environment: the scheme's variable or
// all_proxy is set, and neither no_proxy nor the loopback rule (localhost, 127.0.0.0/8, ::1 never go
// to a proxy) spares the host. SSL_CERT_FILE and SSL_CERT_DIR, when set, are the authorities trusted.
bool goes_through_proxy(std::string_view url);

// The same choice for another HTTP stack to make alike (the window's web view): each scheme's proxy
// address ("" for none) and the hosts it spares: loopback always, then no_proxy's entries ("*" spares
// every host).
struct EnvironmentProxies {
  std::string http, https;
  std::vector<std::string> spared;
};
EnvironmentProxies environment_proxies();

// The standard reason phrase of a status, "<unknown status code>" for codes without one.
std::string_view reason_phrase(int status);
// "{status} {reason phrase}", e.g. "401 Unauthorized".
std::string status_text(int status);

// scheme://host:port with the scheme and host lower-cased and the default port filled in; none when
// the text is not an absolute http(s) URL.
std::optional<std::string> url_origin(std::string_view url);

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  // Sent with every method but HEAD, with no content type unless a header gives one.
  std::string body;
  std::optional<std::chrono::milliseconds> timeout;          // for the whole exchange; none by default
  std::optional<std::chrono::milliseconds> connect_timeout{};  // for the connection alone; else libcurl's
  // Redirects the client follows itself, to http or https only; 0 (the default): a 3xx comes back as
  // the response. Only for requests that carry no credential.
  int max_redirects = 0;
  // A longer body is a transport failure ("response body too large"); none: no bound.
  std::optional<std::size_t> max_body{};
  // Called with the IP address of each connection (the proxy's when one is used) before the request
  // goes out on it; false ends the request with a transport error and nothing sent.
  std::function<bool(std::string_view address)> accept_peer = nullptr;
  // Ends the exchange (TimedOut) once no byte of the response has arrived for this long, counted from
  // the start and from each byte; none by default. For streams that may be long but must not go quiet.
  std::optional<std::chrono::milliseconds> idle_timeout = std::nullopt;
  // Asks for the body compressed (every encoding libcurl decodes) and gives it decoded; max_body then
  // counts decoded bytes. For large documents only: a stream would wait on the compressor's blocks.
  bool accept_compressed = false;
};

// Sets the body to the compact JSON text (members in insertion order) and the content type.
void set_json_body(HttpRequest& r, const Json& body);
// Sets an application/x-www-form-urlencoded body.
void set_form_body(HttpRequest& r, const std::vector<std::pair<std::string, std::string>>& fields);

struct HttpError {
  enum class Kind { Transport, Cancelled, TimedOut };
  Kind kind = Kind::Transport;
  // The transport's description (never contains request headers), ending with the proxy of the
  // environment it went through when one applies (scheme, host and port only).
  std::string text;
};
template <class T>
using HttpResult = std::expected<T, HttpError>;

// The failure as the program's error, `prefix` before its text: a cancel and a time-out keep their
// kind, a transport failure is a Message.
AppError http_failure(std::string_view prefix, const HttpError& e);

struct HttpResponse {
  int status = 0;
  std::vector<HttpHeader> headers;
  std::string body;
};

// Case-insensitive header look-up: the first header of that name.
std::optional<std::string_view> find_header(const std::vector<HttpHeader>& headers, std::string_view name);

struct TransferState;

// A response whose head has arrived; the body is read on demand (the transfer advances only while
// the caller reads, so a slow reader never piles up the body in memory).
class HttpStream {
 public:
  explicit HttpStream(std::unique_ptr<TransferState> s);
  HttpStream(HttpStream&&) noexcept;
  HttpStream& operator=(HttpStream&&) noexcept;
  ~HttpStream();

  int status() const;
  const std::vector<HttpHeader>& headers() const;
  // The absolute URL the Location of a 3xx response points to, resolved against the request's URL;
  // "" for other responses.
  const std::string& redirect_url() const;
  // The next piece of the body as it arrived; none at the end of the body.
  HttpResult<std::optional<std::string>> next_chunk();
  // The rest of the body.
  HttpResult<std::string> read_rest();

 private:
  std::unique_ptr<TransferState> s_;
};

struct ClientShared;

// Connections, DNS answers and TLS sessions are shared by the requests of one client; a client may be
// used from several threads at once. A stream keeps what it needs and may outlive its client.
class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the request and waits for the response head.
  HttpResult<HttpStream> open(const HttpRequest& request, const CancelFlag& cancel = nullptr);
  // Sends the request and reads the whole body.
  HttpResult<HttpResponse> send(const HttpRequest& request, const CancelFlag& cancel = nullptr);

 private:
  // One exchange, no redirect followed.
  HttpResult<HttpStream> open_one(const HttpRequest& request, const CancelFlag& cancel);

  std::shared_ptr<ClientShared> shared_;
};

}  // namespace zorv::platform
