#include "auth/sign_in.h"

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "base/error.h"
#include "platform/http.h"

namespace zorv::auth {

struct RedirectListener::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  std::condition_variable cv;
  // Only the first GET with a query is kept; later ones still get the page but do not replace it.
  std::optional<std::string> target;  // the first counted request's
  // Set by the server thread once listening returns, so the destructor's wait also ends when the
  // listen loop exits without ever running.
  std::atomic_bool serving_ended{false};

  ~Impl() {
    // stop() only reaches a server that is already running: wait for the listen loop to start first.
    while (thread.joinable() && !server.is_running() && !serving_ended)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server.stop();
    // Joining before the members are destroyed keeps the server thread from touching a freed Impl.
    if (thread.joinable()) thread.join();
  }
};

namespace {

std::size_t head_size(const httplib::Request& req) {
  // Approximates the request head in bytes: the request line with its two spaces and CRLF, and
  // each header with ": " and CRLF. For example, "GET / HTTP/1.1" counts 3+1+8+4 = 16.
  std::size_t n = req.method.size() + req.target.size() + req.version.size() + 4;
  for (const auto& [name, value] : req.headers) n += name.size() + value.size() + 4;
  return n;
}

}  // namespace

RedirectListener::RedirectListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RedirectListener::~RedirectListener() = default;

Result<std::unique_ptr<RedirectListener>> RedirectListener::start() {
  auto impl = std::make_unique<Impl>();
  Impl* self = impl.get();
  self->server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    // An oversized head is answered with 431 before routing, so it is never recorded as a
    // redirect.
    if (head_size(req) <= kMaxRequestHead) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 431;
    return httplib::Server::HandlerResponse::Handled;
  });
  self->server.Get("/", [self](const httplib::Request& req, httplib::Response& res) {
    // A GET without a query is answered with 404 and not counted.
    if (req.target.find('?') == std::string::npos) {
      res.status = 404;
      return;
    }
    res.status = 200;
    res.set_content(std::string(kSignedInPage), "text/html; charset=utf-8");
    std::lock_guard l(self->mutex);
    if (!self->target) self->target = req.target;
    self->cv.notify_all();
  });
  // errno is cleared so a stale value is not reported. If the bind fails without setting errno,
  // EADDRNOTAVAIL is reported.
  errno = 0;
  self->port = self->server.bind_to_any_port("127.0.0.1");
  if (self->port <= 0) return fail("loopback server: " + os_error_text(errno ? errno : EADDRNOTAVAIL));
  // The thread holds a raw pointer to Impl, which stays valid because Impl's destructor stops the
  // server and joins the thread.
  self->thread = std::thread([self] {
    self->server.listen_after_bind();
    self->serving_ended = true;
  });
  return std::unique_ptr<RedirectListener>(new RedirectListener(std::move(impl)));
}

int RedirectListener::port() const { return impl_->port; }

Result<std::string> RedirectListener::next_redirect(std::chrono::milliseconds limit, const platform::CancelFlag& stop) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock l(impl_->mutex);
  for (;;) {
    // A recorded target is checked before cancel and timeout, so a redirect that arrived just
    // before either still returns.
    if (impl_->target) return *impl_->target;
    if (platform::is_cancelled(stop)) return fail(AppError::cancelled("Google sign-in cancelled"));
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return fail(AppError::timed_out("Google sign-in timed out"));
    // Wake at least every 100 ms to see the app closing.
    impl_->cv.wait_until(l, std::min(deadline, now + std::chrono::milliseconds(100)));
  }
}

Result<std::string> wait_for_oauth_redirect(std::unique_ptr<RedirectListener> listener, std::string_view state,
                                            std::chrono::milliseconds limit, const platform::CancelFlag& stop) {
  auto target = listener->next_redirect(limit, stop);
  listener.reset();  // the page has been answered; free the port before the exchange
  if (!target) return std::unexpected(target.error());
  // A state mismatch or a missing code gives an empty string here, which google_sign_in turns into
  // its "No authorization code" error.
  return code_from_redirect(*target, state);
}

Result<std::string> google_sign_in(const SignInOptions& options) {
  auto listener = RedirectListener::start();
  if (!listener) return std::unexpected(listener.error());
  const std::string redirect_uri = loopback_redirect_uri((*listener)->port());
  const std::string state = random_unreserved(32);
  const Pkce pkce = make_pkce();
  // Without an opener, no browser opens and the wait runs until its limit or the stop flag.
  if (options.open_browser) options.open_browser(authorization_url(options.config, redirect_uri, state, pkce.challenge));

  auto code = wait_for_oauth_redirect(std::move(*listener), state, options.redirect_wait, options.stop);
  if (!code) return std::unexpected(code.error());
  if (code->empty()) return fail("No authorization code received from Google");

  platform::HttpRequest request;
  request.method = "POST";
  request.url = options.config.token_endpoint;
  request.timeout = options.token_timeout;
  // The code is percent-decoded first because it arrives URL-encoded in the redirect query.
  platform::set_form_body(request, token_form(options.config, percent_decode_code(*code), redirect_uri, pkce.verifier));
  platform::HttpClient client;
  auto response = client.send(request, options.stop);
  // Transport failures are prefixed "token exchange: ". Any reply body, whatever its status, goes
  // to id_token_from_reply.
  if (!response) return fail(platform::http_failure("token exchange: ", response.error()));
  return id_token_from_reply(response->body);
}

}  // namespace zorv::auth
