/*
 * Serves the two OAuth endpoints on loopback from a background thread. The authorization handler
 * checks the query, remembers each challenge with its redirect URI in pending, and redirects with
 * the fixed code and the caller's state. Unless a reply is scripted, the token handler hashes the
 * code_verifier the same way. It accepts only when a pending pair matches and the grant type, code
 * and client fit. Every request to either endpoint is recorded first. Both handlers read the
 * public code, token and client fields through this, so changing them affects later requests.
 */
#include "support/fake_google.h"

#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <thread>

namespace zorv::testing {

struct FakeGoogle::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  mutable std::mutex mutex;
  std::vector<FakeGoogleRequest> requests;
  std::optional<TokenReply> token_reply;
  // The challenge and redirect URI of every authorization request (sign-ins may overlap).
  std::vector<std::pair<std::string, std::string>> pending;
};

namespace {

// Produces the PKCE S256 challenge: the SHA-256 digest of the verifier in URL-safe base64 without
// padding.
std::string s256(const std::string& verifier) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
  const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The length libsodium reports includes room for a terminating NUL.
  std::string out(sodium_base64_ENCODED_LEN(digest.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), digest.data(), digest.size(), variant);
  // Cuts the string back to the encoded text, dropping the trailing NUL that the encoder wrote.
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

void json_reply(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

}  // namespace

FakeGoogle::FakeGoogle(int port) : impl_(std::make_shared<Impl>()) {
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  Impl* impl = impl_.get();
  auto record = [impl](const httplib::Request& req) {
    std::lock_guard l(impl->mutex);
    impl->requests.push_back({req.method, req.target, req.get_header_value("Content-Type"), req.body});
  };
  impl->server.Get("/o/oauth2/v2/auth", [this, impl, record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    const std::string redirect = req.get_param_value("redirect_uri");
    // A missing redirect URI, any response type but code, or any challenge method but S256 is
    // refused with 400, and nothing is added to pending.
    if (redirect.empty() || req.get_param_value("response_type") != "code" ||
        req.get_param_value("code_challenge_method") != "S256") {
      json_reply(res, 400, {{"error", "invalid_request"}});
      return;
    }
    {
      std::lock_guard l(impl->mutex);
      // Entries are never removed, so several sign-ins can be pending at once and a challenge
      // stays usable for later token requests.
      impl->pending.emplace_back(req.get_param_value("code_challenge"), redirect);
    }
    res.status = 302;
    res.set_header("Location", redirect + "?code=" + code_in_redirect + "&scope=email%20openid&state=" +
                                   req.get_param_value("state"));
  });
  impl->server.Post("/token", [this, impl, record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    // The lock is held for the whole answer, covering the scripted reply and the pending list
    // alike.
    std::lock_guard l(impl->mutex);
    // Once scripted, this reply stays set and answers every later token request, whatever the form
    // holds.
    if (impl->token_reply) {
      res.status = impl->token_reply->status;
      res.set_content(impl->token_reply->body, impl->token_reply->content_type.c_str());
      return;
    }
    const std::string challenge = s256(req.get_param_value("code_verifier"));
    // The verifier is accepted only if its hash matches a stored challenge paired with this same
    // redirect_uri.
    const bool pkce_ok = std::any_of(impl->pending.begin(), impl->pending.end(), [&](const auto& p) {
      return p.first == challenge && p.second == req.get_param_value("redirect_uri");
    });
    const bool ok = req.get_param_value("grant_type") == "authorization_code" &&
                    req.get_param_value("code") == expected_code &&
                    (expected_client_id.empty() || req.get_param_value("client_id") == expected_client_id) && pkce_ok;
    if (!ok) {
      json_reply(res, 400, {{"error", "invalid_grant"}, {"error_description", "Bad Request"}});
      return;
    }
    json_reply(res, 200,
               {{"access_token", "ya29.fake-access"},
                {"expires_in", 3599},
                {"scope", "openid email profile"},
                {"token_type", "Bearer"},
                {"id_token", id_token}});
  });
  // A fixed port that cannot be bound gives -1, which the check below turns into an exception.
  impl->port = port == 0 ? impl->server.bind_to_any_port("127.0.0.1")
                         : (impl->server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (impl->port <= 0) throw std::runtime_error("fake google: cannot listen");
  impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
  while (!impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeGoogle::~FakeGoogle() {
  // Stopping the server ends listen_after_bind, so the join below returns.
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int FakeGoogle::port() const { return impl_->port; }
std::string FakeGoogle::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void FakeGoogle::script_token_reply(TokenReply reply) {
  std::lock_guard l(impl_->mutex);
  impl_->token_reply = std::move(reply);
}

std::vector<FakeGoogleRequest> FakeGoogle::requests() const {
  std::lock_guard l(impl_->mutex);
  return impl_->requests;
}

}  // namespace zorv::testing
