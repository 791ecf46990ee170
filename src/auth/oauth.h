#pragma once
// The pieces of Google's OAuth 2.0 authorization-code flow for an installed app with a loopback
// redirect and PKCE: client configuration, the authorization URL, the redirect's query, the token form
// and the token reply. Pure functions; the sign-in (sign_in.h) puts them together.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "platform/deployment.h"

namespace zorv::auth {

inline constexpr std::string_view kAuthorizationPath = "/o/oauth2/v2/auth";
inline constexpr std::string_view kTokenPath = "/token";

// Holds the client secret: never log it or put it in an error text.
struct GoogleOAuthConfig {
  std::string client_id;
  std::string client_secret;
  std::string authorization_endpoint;  // base URL + kAuthorizationPath
  std::string token_endpoint;          // base URL + kTokenPath
};

// The values of GOOGLE_CLIENT_ID and GOOGLE_CLIENT_SECRET as found in the environment (raw).
struct ClientOverrides {
  std::optional<std::string> client_id;
  std::optional<std::string> client_secret;
};
ClientOverrides read_client_overrides();

// Each override when it counts as set (valid UTF-8, not blank; then used untrimmed), else the
// deployment's default. Fails with "Google sign-in is not configured ({variable})" when no client id
// is known or an endpoint base is missing or not https (http only for a loopback host).
Result<GoogleOAuthConfig> resolve_google_config(const Deployment& deployment, const ClientOverrides& overrides);

// Every byte but A–Z, a–z, 0–9, "-", ".", "_" and "~" as "%" and two upper-case hex digits.
std::string percent_encode(std::string_view text);
// "%" and two hex digits (either case) become that byte; anything else, "+" included, stays. When the
// result is not valid UTF-8 the text comes back as given.
std::string percent_decode_code(std::string_view text);

// A random text of `length` unreserved URL characters from the secure random source.
std::string random_unreserved(std::size_t length);

struct Pkce {
  std::string verifier;   // 64 unreserved characters; a secret until the exchange
  std::string challenge;  // base64url(SHA-256(verifier)) without padding
};
Pkce make_pkce();
std::string pkce_challenge(std::string_view verifier);

// "http://127.0.0.1:{port}", no path.
std::string loopback_redirect_uri(int port);

std::string authorization_url(const GoogleOAuthConfig& config, std::string_view redirect_uri, std::string_view state,
                              std::string_view code_challenge);

// The code of a redirect's request target ("/?code=…&state=…"): the first parameter named exactly
// "code"; empty when it is missing or when the "state" parameter is missing or differs from the one
// sent (compared in constant time).
std::string code_from_redirect(std::string_view target, std::string_view expected_state);

// The token request's form fields, in the order they are sent.
std::vector<std::pair<std::string, std::string>> token_form(const GoogleOAuthConfig& config, std::string_view code,
                                                            std::string_view redirect_uri, std::string_view verifier);

// The ID token of a token reply body, or the rejection: "token parse: …" when the body is not
// JSON, "no id_token in Google response: …" with the reply (members named "…_token" left out) when it
// holds no string `id_token`.
Result<std::string> id_token_from_reply(std::string_view body);

}  // namespace zorv::auth
