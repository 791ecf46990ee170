/*
 * Implements the OAuth helpers declared in oauth.h. It resolves the client settings from
 * environment overrides over deployment defaults and percent-encodes the redirect URI. It draws
 * random state and PKCE verifiers from libsodium, matches the redirect's query against the sent
 * state, and pulls the ID token out of the token reply. Every libsodium caller goes through
 * ensure_sodium first, so the library is initialised before its first use. Rejection texts built
 * from Google's reply drop token-named members.
 */
#include "auth/oauth.h"

#include <sodium.h>

#include <array>

#include "base/utf8.h"
#include "platform/http.h"
#include "platform/paths.h"

namespace zorv::auth {

namespace {

// The 66 unreserved URL characters. random_unreserved picks from this text, and is_unreserved must
// accept exactly the same set, so generated state and verifiers never need encoding.
constexpr std::string_view kUnreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The function-local static runs sodium_init once per process, on the first call, and C++ makes
// that initialisation thread-safe.
void ensure_sodium() {
  static const int ready = sodium_init();
  (void)ready;
}

// A present but blank or non-UTF-8 override falls back to the deployment value. For example,
// GOOGLE_CLIENT_ID set to spaces uses deployment.google_client_id.
bool counts_as_set(const std::optional<std::string>& v) { return v && is_valid_utf8(*v) && !is_blank(*v); }

bool is_loopback_host(std::string_view origin) {
  // origin is "scheme://host:port" as url_origin gives it.
  const auto host_start = origin.find("://");
  if (host_start == std::string_view::npos) return false;
  std::string_view host = origin.substr(host_start + 3);
  host = host.substr(0, host.rfind(':'));
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// A usable endpoint base: https anywhere, http only on this machine (the tests' fakes).
bool is_acceptable_endpoint(std::string_view base) {
  const auto origin = platform::url_origin(base);
  if (!origin) return false;
  if (origin->starts_with("https://")) return true;
  return is_loopback_host(*origin);
}

std::string without_trailing_slashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

// Drops every member whose name ends in "_token", at any depth: an error reply may still carry an
// access or refresh token, and this text reaches the UI.
Json without_tokens(const Json& j) {
  if (j.is_object()) {
    Json out = Json::object();
    for (auto it = j.begin(); it != j.end(); ++it)
      if (!std::string_view(it.key()).ends_with("_token")) out[it.key()] = without_tokens(it.value());
    return out;
  }
  if (j.is_array()) {
    Json out = Json::array();
    for (const auto& e : j) out.push_back(without_tokens(e));
    return out;
  }
  return j;
}

}  // namespace

ClientOverrides read_client_overrides() {
  return {platform::env_var("GOOGLE_CLIENT_ID"), platform::env_var("GOOGLE_CLIENT_SECRET")};
}

Result<GoogleOAuthConfig> resolve_google_config(const Deployment& deployment, const ClientOverrides& overrides) {
  auto not_configured = [](std::string_view name) {
    return fail("Google sign-in is not configured (" + std::string(name) + ")");
  };
  GoogleOAuthConfig c;
  // An override replaces the default whole. Only the client id is required, so an empty client
  // secret passes through unchecked.
  c.client_id = counts_as_set(overrides.client_id) ? *overrides.client_id : deployment.google_client_id;
  c.client_secret =
      counts_as_set(overrides.client_secret) ? *overrides.client_secret : deployment.google_client_secret;
  if (is_blank(c.client_id)) return not_configured("GOOGLE_CLIENT_ID");
  // The checks run in this order, so when several settings are bad the error names the client id
  // first, then the authorization URL, then the token URL.
  if (!is_acceptable_endpoint(deployment.google_auth_url)) return not_configured("ZORV_GOOGLE_AUTH_URL");
  if (!is_acceptable_endpoint(deployment.google_token_url)) return not_configured("ZORV_GOOGLE_TOKEN_URL");
  c.authorization_endpoint = without_trailing_slashes(deployment.google_auth_url) + std::string(kAuthorizationPath);
  c.token_endpoint = without_trailing_slashes(deployment.google_token_url) + std::string(kTokenPath);
  return c;
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Each byte becomes at most three characters, so this reserve is enough for any input.
  out.reserve(text.size() * 3);
  for (const unsigned char c : text) {
    if (is_unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high nibble comes first, then the low one: ':' (0x3A) becomes "%3A" and a space
      // becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string percent_decode_code(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" needs two more characters after it. A trailing "%" or "%4" is copied literally, and so
    // is "%zz" once the hex check fails.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  // For example "%FF" alone decodes to a lone 0xFF byte, which is not valid UTF-8, so the
  // undecoded "%FF" is returned.
  if (!is_valid_utf8(out)) return std::string(text);
  return out;
}

std::string random_unreserved(std::size_t length) {
  ensure_sodium();
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i)
    out += kUnreserved[randombytes_uniform(static_cast<std::uint32_t>(kUnreserved.size()))];
  return out;
}

std::string pkce_challenge(std::string_view verifier) {
  ensure_sodium();
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
  const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  std::string out(sodium_base64_ENCODED_LEN(digest.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), digest.data(), digest.size(), variant);
  // sodium_bin2base64 writes a NUL-terminated string and ENCODED_LEN counts that terminator.
  // Cutting at the first NUL leaves the 43 characters for a 32-byte digest.
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

Pkce make_pkce() {
  Pkce p;
  // A 64-character verifier lies inside PKCE's allowed 43 to 128 characters.
  p.verifier = random_unreserved(64);
  p.challenge = pkce_challenge(p.verifier);
  return p;
}

std::string loopback_redirect_uri(int port) { return "http://127.0.0.1:" + std::to_string(port); }

std::string authorization_url(const GoogleOAuthConfig& config, std::string_view redirect_uri, std::string_view state,
                              std::string_view code_challenge) {
  std::string url = config.authorization_endpoint;
  url += "?client_id=";
  url += config.client_id;
  url += "&redirect_uri=";
  url += percent_encode(redirect_uri);
  // Only the redirect URI is encoded. The state and challenge are appended raw because they use
  // only unreserved and base64url characters.
  url += "&response_type=code&scope=openid%20email%20profile&access_type=online&prompt=select_account&state=";
  url += state;
  url += "&code_challenge=";
  url += code_challenge;
  url += "&code_challenge_method=S256";
  return url;
}

std::string code_from_redirect(std::string_view target, std::string_view expected_state) {
  const auto q = target.find('?');
  if (q == std::string_view::npos) return "";
  std::string_view query = target.substr(q + 1);
  std::optional<std::string_view> code, state;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // The last pair has no '&' and takes the rest of the query. An empty pair, as in "a&&b", has
    // an empty name and matches nothing.
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    const auto eq = pair.find('=');
    const std::string_view name = pair.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    // A parameter repeated later is ignored; a parameter with no "=" counts as present with an
    // empty value.
    if (name == "code" && !code) code = value;
    if (name == "state" && !state) state = value;
  }
  // sodium_memcmp compares a fixed length, so the lengths must match first. An empty return is
  // what the caller treats as "no code".
  if (!code || !state || state->size() != expected_state.size()) return "";
  if (sodium_memcmp(state->data(), expected_state.data(), expected_state.size()) != 0) return "";
  return std::string(*code);
}

std::vector<std::pair<std::string, std::string>> token_form(const GoogleOAuthConfig& config, std::string_view code,
                                                            std::string_view redirect_uri, std::string_view verifier) {
  return {{"code", std::string(code)},
          {"client_id", config.client_id},
          {"client_secret", config.client_secret},
          {"redirect_uri", std::string(redirect_uri)},
          {"grant_type", "authorization_code"},
          {"code_verifier", std::string(verifier)}};
}

Result<std::string> id_token_from_reply(std::string_view body) {
  Json reply;
  try {
    reply = Json::parse(body);
  } catch (const Json::exception& e) {
    return fail(std::string("token parse: ") + e.what());
  }
  if (reply.is_object()) {
    auto it = reply.find("id_token");
    if (it != reply.end() && it->is_string()) return it->get<std::string>();
  }
  // This branch also takes valid JSON that is not an object, such as an array, and dumps it with
  // its "_token" members removed.
  return fail("no id_token in Google response: " + without_tokens(reply).dump());
}

}  // namespace zorv::auth
