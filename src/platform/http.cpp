#include "platform/http.h"

#include <curl/curl.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <tuple>

#include <arpa/inet.h>

#include "base/text.h"

namespace zorv::platform {

namespace {

// Short enough that a cancel is seen well within 100 ms.
constexpr int kPollMs = 50;

struct ReasonEntry {
  int status;
  std::string_view phrase;
};

constexpr ReasonEntry kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

struct GlobalInit {
  GlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void ensure_global_init() { static GlobalInit init; }

std::string url_encode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // ASCII only: in a Latin-1 locale C's isalnum takes the bytes of a UTF-8 'é' for letters.
    const char l = ascii_lower(static_cast<char>(c));
    const bool alnum = (c >= '0' && c <= '9') || (l >= 'a' && l <= 'z');
    if (alnum || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The reference resolved against the base URL as a browser would; "" when either cannot be parsed.
std::string resolve_reference(const std::string& base, std::string_view reference) {
  CURLU* u = curl_url();
  if (!u) return {};
  std::string out;
  const std::string ref(reference);
  constexpr unsigned kFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE;
  char* resolved = nullptr;
  if (curl_url_set(u, CURLUPART_URL, base.c_str(), kFlags) == CURLUE_OK &&
      curl_url_set(u, CURLUPART_URL, ref.c_str(), kFlags) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_URL, &resolved, 0) == CURLUE_OK)
    out = resolved;
  curl_free(resolved);
  curl_url_cleanup(u);
  return out;
}

const char* env_value(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// The URL's host, lower-cased, without IPv6 brackets or a trailing dot; "" when it has none.
std::string url_host(std::string_view url) {
  std::string out;
  CURLU* u = curl_url();
  if (!u) return out;
  const std::string text(url);
  char* host = nullptr;
  if (curl_url_set(u, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK)
    out = lower(host);
  curl_free(host);
  curl_url_cleanup(u);
  if (out.size() >= 2 && out.front() == '[' && out.back() == ']') out = out.substr(1, out.size() - 2);
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

// The address bytes of an IP literal (4 or 16); none for a name.
std::optional<std::vector<unsigned char>> ip_bytes(const std::string& host) {
  unsigned char buf[16];
  if (inet_pton(AF_INET, host.c_str(), buf) == 1) return std::vector<unsigned char>(buf, buf + 4);
  if (inet_pton(AF_INET6, host.c_str(), buf) == 1) return std::vector<unsigned char>(buf, buf + 16);
  return std::nullopt;
}

bool in_network(const std::vector<unsigned char>& ip, std::string_view entry) {
  const auto slash = entry.find('/');
  std::string net(entry.substr(0, slash));
  if (net.size() >= 2 && net.front() == '[' && net.back() == ']') net = net.substr(1, net.size() - 2);
  const auto bytes = ip_bytes(net);
  if (!bytes || bytes->size() != ip.size()) return false;
  std::size_t bits = ip.size() * 8;
  if (slash != std::string_view::npos) {
    const std::string b(entry.substr(slash + 1));
    if (b.empty() || b.find_first_not_of("0123456789") != std::string::npos || b.size() > 3) return false;
    bits = std::min<std::size_t>(std::stoul(b), ip.size() * 8);
  }
  for (std::size_t i = 0; i < bits; ++i) {
    const unsigned mask = 0x80u >> (i % 8);
    if ((ip[i / 8] & mask) != ((*bytes)[i / 8] & mask)) return false;
  }
  return true;
}

// A host no proxy should see: the machine itself.
bool is_loopback_host(const std::string& host) {
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  const auto ip = ip_bytes(host);
  return ip && (in_network(*ip, "127.0.0.0/8") || in_network(*ip, "::1"));
}

// no_proxy as libcurl reads it: "*" spares every host; a name spares itself and its subdomains (a
// leading dot changes nothing); an address, or a network with a prefix length, spares the addresses in it.
bool spared_by_no_proxy(const std::string& host, std::string_view list) {
  const auto ip = ip_bytes(host);
  std::size_t pos = 0;
  while (pos < list.size()) {
    const auto end = list.find_first_of(", \t", pos);
    std::string entry = lower(list.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    pos = end == std::string_view::npos ? list.size() : end + 1;
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (ip) {
      if (in_network(*ip, entry)) return true;
      continue;
    }
    while (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    while (!entry.empty() && entry.back() == '.') entry.pop_back();
    if (entry.empty()) continue;
    if (host == entry || (host.size() > entry.size() && host.ends_with(entry) && host[host.size() - entry.size() - 1] == '.'))
      return true;
  }
  return false;
}

// Scheme, host and port of a proxy's address: it may carry a password.
std::string shown_proxy(const char* value) {
  std::string shown;
  if (CURLU* u = curl_url()) {
    char *sch = nullptr, *host = nullptr, *port = nullptr;
    if (curl_url_set(u, CURLUPART_URL, value, CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &sch, 0) == CURLUE_OK && curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      shown = std::string(sch) + "://" + host;
      if (curl_url_get(u, CURLUPART_PORT, &port, 0) == CURLUE_OK) shown += std::string(":") + port;
    }
    curl_free(sch);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(u);
  }
  return shown;
}

struct ProxyChoice {
  std::string address;  // as the environment gives it, credentials and all
  std::string shown;    // scheme, host and port; "" when the address cannot be read
  std::string note;     // " (via the proxy P from VAR)" for a failure's text
};

// The proxy the environment gives a URL. The program decides it, not libcurl, so that a failure can
// say for sure whether it went through a proxy, and so that the machine itself is never sent to one.
// The scheme's proxy variable that is set, and its value; nulls for none.
std::pair<const char*, const char*> scheme_proxy(std::string_view scheme) {
  std::vector<const char*> names;
  if (scheme == "https") names = {"https_proxy", "HTTPS_PROXY"};
  if (scheme == "http") {
    names = {"http_proxy"};
    // Under CGI, HTTP_PROXY comes from a request header.
    if (!std::getenv("REQUEST_METHOD")) names.push_back("HTTP_PROXY");
  }
  names.push_back("all_proxy");
  names.push_back("ALL_PROXY");
  for (const char* n : names)
    if (const char* value = env_value(n)) return {n, value};
  return {nullptr, nullptr};
}

const char* no_proxy_list() {
  const char* list = env_value("no_proxy");
  return list ? list : env_value("NO_PROXY");
}

std::optional<ProxyChoice> choose_proxy(std::string_view url) {
  const auto [name, value] = scheme_proxy(lower(url.substr(0, url.find(':'))));
  if (!value) return std::nullopt;
  const std::string host = url_host(url);
  if (host.empty() || is_loopback_host(host)) return std::nullopt;
  const char* no_proxy = no_proxy_list();
  if (no_proxy && spared_by_no_proxy(host, no_proxy)) return std::nullopt;
  const std::string shown = shown_proxy(value);
  return ProxyChoice{value, shown, shown.empty() ? std::string(" (via the proxy from ") + name + ")"
                                          : " (via the proxy " + shown + " from " + name + ")"};
}

}  // namespace

bool goes_through_proxy(std::string_view url) { return choose_proxy(url).has_value(); }

EnvironmentProxies environment_proxies() {
  EnvironmentProxies p;
  if (const char* v = scheme_proxy("http").second) p.http = v;
  if (const char* v = scheme_proxy("https").second) p.https = v;
  p.spared = {"localhost", "*.localhost", "127.0.0.0/8", "::1"};
  const std::string_view list = no_proxy_list() ? no_proxy_list() : "";
  for (std::size_t pos = 0; pos < list.size();) {
    const auto end = std::min(list.find_first_of(", \t", pos), list.size());
    if (end > pos) p.spared.emplace_back(list.substr(pos, end - pos));
    pos = end + 1;
  }
  return p;
}

std::string_view reason_phrase(int status) {
  for (const auto& e : kReasons)
    if (e.status == status) return e.phrase;
  return "<unknown status code>";
}

std::string status_text(int status) { return std::to_string(status) + " " + std::string(reason_phrase(status)); }

std::optional<std::string> url_origin(std::string_view url) {
  ensure_global_init();
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<std::string> out;
  const std::string text(url);
  if (curl_url_set(u, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
    char *scheme = nullptr, *host = nullptr, *port = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      std::string s = scheme, h = host;
      for (auto* str : {&s, &h})
        for (char& c : *str) c = ascii_lower(c);
      if (s == "http" || s == "https") out = s + "://" + h + ":" + port;
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return out;
}

void set_json_body(HttpRequest& r, const Json& body) {
  r.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
  r.headers.push_back({"content-type", "application/json"});
}

void set_form_body(HttpRequest& r, const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    out += url_encode(k);
    out += '=';
    out += url_encode(v);
  }
  r.body = std::move(out);
  r.headers.push_back({"content-type", "application/x-www-form-urlencoded"});
}

std::optional<std::string_view> find_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  for (const auto& h : headers)
    if (iequals(h.name, name)) return h.value;
  return std::nullopt;
}

// ---- client state shared by its transfers --------------------------------------------------------

struct ClientShared {
  CURLSH* share = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];

  ClientShared() {
    ensure_global_init();
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &ClientShared::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &ClientShared::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  }
  ~ClientShared() { curl_share_cleanup(share); }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<ClientShared*>(self)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) { static_cast<ClientShared*>(self)->locks[data].unlock(); }
};

// One transfer: an easy handle driven by its own multi handle, so every wait can poll the cancel flag.
struct TransferState {
  std::shared_ptr<ClientShared> shared;
  CancelFlag cancel;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  std::string request_body;
  std::function<bool(std::string_view)> accept_peer;
  char errbuf[CURL_ERROR_SIZE] = {};

  int status = 0;
  std::vector<HttpHeader> headers;
  std::string redirect_url;
  bool head_done = false;
  std::string pending;  // body bytes received and not yet handed out
  bool finished = false;
  std::optional<std::size_t> max_body;
  CURLcode result = CURLE_OK;
  std::optional<std::chrono::milliseconds> idle_timeout;
  std::string via_proxy;  // the proxy's note when the request goes through one
  std::string proxy_address, proxy_shown;
  std::chrono::steady_clock::time_point last_byte = std::chrono::steady_clock::now();

  ~TransferState() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    curl_slist_free_all(header_list);
  }

  static size_t on_body(char* data, size_t size, size_t n, void* self) {
    auto* s = static_cast<TransferState*>(self);
    s->head_done = true;
    s->last_byte = std::chrono::steady_clock::now();
    s->pending.append(data, size * n);
    return size * n;
  }

  static size_t on_header(char* data, size_t size, size_t n, void* self) {
    auto* s = static_cast<TransferState*>(self);
    s->last_byte = std::chrono::steady_clock::now();
    const std::string_view line(data, size * n);
    if (line.starts_with("HTTP/")) {
      s->headers.clear();
      const auto sp = line.find(' ');
      s->status = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    } else if (trim_ascii(line).empty()) {
      // An interim (1xx) head is followed by the real one.
      if (s->status >= 200 || s->status == 0) s->head_done = true;
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      s->headers.push_back({std::string(trim_ascii(line.substr(0, colon))),
                            std::string(trim_ascii(line.substr(colon + 1)))});
    }
    return size * n;
  }

  static int on_connected(void* self, char* peer_ip, char*, int, int) {
    auto* s = static_cast<TransferState*>(self);
    return s->accept_peer(peer_ip) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
  }

  HttpError transport_error() const {
    if (result == CURLE_OPERATION_TIMEDOUT) return {HttpError::Kind::TimedOut, describe()};
    return {HttpError::Kind::Transport, describe()};
  }

  std::string describe() const {
    std::string text = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(result));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // libcurl quotes a proxy address it cannot use whole, password and all.
    if (!proxy_address.empty())
      for (auto at = text.find(proxy_address); at != std::string::npos; at = text.find(proxy_address, at))
        text.replace(at, proxy_address.size(), proxy_shown.empty() ? "(address hidden)" : proxy_shown);
    long connect_code = 0;
    if (!via_proxy.empty() && curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connect_code) == CURLE_OK &&
        connect_code >= 300)
      text = "the proxy refused the connection: " + status_text(static_cast<int>(connect_code));
    // libcurl names a proxy it could not resolve itself.
    if (!text.starts_with("Could not resolve proxy")) text += via_proxy;
    return text;
  }

  std::string idle_text() const {
    const auto ms = idle_timeout->count();
    if (ms % 1000 == 0) return "no data received for " + std::to_string(ms / 1000) + " s";
    return "no data received for " + std::to_string(ms) + " ms";
  }

  // Advances the transfer until `ready` holds, the transfer ends or the cancel flag is set.
  template <class Ready>
  std::optional<HttpError> drive(Ready ready) {
    for (;;) {
      if (is_cancelled(cancel)) return HttpError{HttpError::Kind::Cancelled, "Cancelled"};
      int running = 0;
      const CURLMcode mc = curl_multi_perform(multi, &running);
      if (mc != CURLM_OK) return HttpError{HttpError::Kind::Transport, curl_multi_strerror(mc)};
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) {
          finished = true;
          result = msg->data.result;
        }
      }
      if (ready() || finished) return std::nullopt;
      if (idle_timeout && std::chrono::steady_clock::now() - last_byte >= *idle_timeout)
        return HttpError{HttpError::Kind::TimedOut, idle_text()};
      int fds = 0;
      curl_multi_poll(multi, nullptr, 0, kPollMs, &fds);
    }
  }
};

HttpStream::HttpStream(std::unique_ptr<TransferState> s) : s_(std::move(s)) {}
HttpStream::HttpStream(HttpStream&&) noexcept = default;
HttpStream& HttpStream::operator=(HttpStream&&) noexcept = default;
HttpStream::~HttpStream() = default;

int HttpStream::status() const { return s_->status; }
const std::vector<HttpHeader>& HttpStream::headers() const { return s_->headers; }
const std::string& HttpStream::redirect_url() const { return s_->redirect_url; }

HttpResult<std::optional<std::string>> HttpStream::next_chunk() {
  auto& s = *s_;
  if (s.pending.empty() && !s.finished) {
    if (auto err = s.drive([&] { return !s.pending.empty(); })) return std::unexpected(*err);
  }
  if (!s.pending.empty()) {
    std::string out;
    out.swap(s.pending);
    return std::optional<std::string>(std::move(out));
  }
  if (s.result != CURLE_OK) return std::unexpected(s.transport_error());
  return std::optional<std::string>{};
}

HttpResult<std::string> HttpStream::read_rest() {
  std::string out;
  for (;;) {
    auto c = next_chunk();
    if (!c) return std::unexpected(c.error());
    if (!*c) return out;
    if (s_->max_body && out.size() + (*c)->size() > *s_->max_body)
      return std::unexpected(HttpError{HttpError::Kind::Transport, "response body too large"});
    out += **c;
  }
}

HttpClient::HttpClient() : shared_(std::make_shared<ClientShared>()) {}
HttpClient::~HttpClient() = default;

HttpResult<HttpStream> HttpClient::open(const HttpRequest& request, const CancelFlag& cancel) {
  // Redirects are followed here, not by libcurl: each hop is a request of its own and makes its own
  // proxy choice (a page that moved to the machine itself or to a no_proxy host is fetched directly).
  HttpRequest hop = request;
  for (int followed = 0;; ++followed) {
    auto stream = open_one(hop, cancel);
    if (!stream || request.max_redirects <= 0 || stream->redirect_url().empty()) return stream;
    if (followed == request.max_redirects)
      return std::unexpected(HttpError{HttpError::Kind::Transport,
                                       fmt::format("Maximum ({}) redirects followed", request.max_redirects)});
    const std::string target = stream->redirect_url();
    const std::string scheme = lower(std::string_view(target).substr(0, target.find(':')));
    if (scheme != "http" && scheme != "https")
      return std::unexpected(HttpError{HttpError::Kind::Transport, "redirect to a URL that is not http or https"});
    // As browsers and libcurl do: a 303, and a 301 or 302 after a POST, go on as a GET without the body.
    const int status = stream->status();
    if (status == 303 || ((status == 301 || status == 302) && hop.method == "POST")) {
      if (hop.method != "HEAD") hop.method = "GET";
      hop.body.clear();
    }
    hop.url = target;
  }
}

HttpResult<HttpStream> HttpClient::open_one(const HttpRequest& request, const CancelFlag& cancel) {
  auto s = std::make_unique<TransferState>();
  s->shared = shared_;
  s->cancel = cancel;
  s->request_body = request.body;
  s->idle_timeout = request.idle_timeout;
  const auto proxy = choose_proxy(request.url);
  if (proxy) {
    s->via_proxy = proxy->note;
    s->proxy_address = proxy->address;
    s->proxy_shown = proxy->shown;
  }
  s->multi = curl_multi_init();
  s->easy = curl_easy_init();
  if (!s->multi || !s->easy) return std::unexpected(HttpError{HttpError::Kind::Transport, "out of memory"});
  CURL* e = s->easy;
  curl_easy_setopt(e, CURLOPT_SHARE, shared_->share);
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  s->max_body = request.max_body;
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  if (request.accept_compressed) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s->errbuf);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &TransferState::on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, s.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &TransferState::on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, s.get());
  // A proxy's "200 Connection established" must not pass for the response head.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (request.timeout) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  if (request.connect_timeout)
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout->count()));
  // "" turns libcurl's own reading of the environment off: the choice above is the one used.
  curl_easy_setopt(e, CURLOPT_PROXY, proxy ? proxy->address.c_str() : "");
  curl_easy_setopt(e, CURLOPT_NOPROXY, "");
  // A company's TLS inspection signs with its own authority, given the way OpenSSL takes it.
  for (const auto& [var, opt, proxy_opt] : {std::tuple{"SSL_CERT_FILE", CURLOPT_CAINFO, CURLOPT_PROXY_CAINFO},
                                            std::tuple{"SSL_CERT_DIR", CURLOPT_CAPATH, CURLOPT_PROXY_CAPATH}}) {
    if (const char* v = env_value(var)) {
      curl_easy_setopt(e, opt, v);
      curl_easy_setopt(e, proxy_opt, v);
    }
  }

  if (request.accept_peer) {
    s->accept_peer = request.accept_peer;
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &TransferState::on_connected);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, s.get());
  }

  bool has_body = false;
  if (request.method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (request.method == "GET" && request.body.empty()) {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else {
    if (request.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, s->request_body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s->request_body.size()));
    has_body = true;
  }
  for (const auto& h : request.headers) {
    // "Name;" sends a header with an empty value ("Name:" would remove it).
    const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
    s->header_list = curl_slist_append(s->header_list, line.c_str());
  }
  // libcurl labels a body it posts as a form unless told otherwise; a body is only what its caller says.
  if (has_body && !find_header(request.headers, "content-type"))
    s->header_list = curl_slist_append(s->header_list, "Content-Type:");
  // No "Expect: 100-continue" round trip before large bodies.
  s->header_list = curl_slist_append(s->header_list, "Expect:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, s->header_list);

  curl_multi_add_handle(s->multi, e);
  auto& st = *s;
  if (auto err = st.drive([&] { return st.head_done; })) return std::unexpected(*err);
  // A failure after the head belongs to the body: the stream hands out what arrived, then the error.
  if (st.finished && st.result != CURLE_OK && !st.head_done) return std::unexpected(st.transport_error());
  if (st.status == 0) {
    long code = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
    st.status = static_cast<int>(code);
  }
  // A plain request goes to the proxy itself, so its refusal comes back as a response.
  if (proxy && st.status == 407)
    return std::unexpected(HttpError{HttpError::Kind::Transport,
                                     "the proxy refused the connection: " + status_text(407) + st.via_proxy});
  // libcurl works the target out only once the whole body is in; the head is enough.
  if (st.status >= 300 && st.status <= 399)
    if (auto location = find_header(st.headers, "location")) st.redirect_url = resolve_reference(request.url, *location);
  return HttpStream(std::move(s));
}

HttpResult<HttpResponse> HttpClient::send(const HttpRequest& request, const CancelFlag& cancel) {
  auto stream = open(request, cancel);
  if (!stream) return std::unexpected(stream.error());
  HttpResponse r;
  r.status = stream->status();
  r.headers = stream->headers();
  auto body = stream->read_rest();
  if (!body) return std::unexpected(body.error());
  r.body = std::move(*body);
  return r;
}

AppError http_failure(std::string_view prefix, const HttpError& e) {
  std::string text = std::string(prefix) + e.text;
  switch (e.kind) {
    case HttpError::Kind::Cancelled: return AppError::cancelled(std::move(text));
    case HttpError::Kind::TimedOut: return AppError::timed_out(std::move(text));
    case HttpError::Kind::Transport: break;
  }
  return AppError::message(std::move(text));
}

}  // namespace zorv::platform
