#pragma once
// A loopback stand-in for Google's two OAuth endpoints:
//   GET  /o/oauth2/v2/auth?…   302 to redirect_uri with `code` and the request's `state`
//   POST /token                checks the form (grant type, code, client, redirect URI, PKCE verifier)
//                              and answers {"id_token": …} — or the scripted token reply.
// Also runs standalone as `fake-oauth --port N` (tools/fake_oauth.cpp).
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace zorv::testing {

struct FakeGoogleRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string content_type;
  std::string body;
};

class FakeGoogle {
 public:
  // Listens on 127.0.0.1 at this port (0: any free port). Throws when it cannot.
  explicit FakeGoogle(int port = 0);
  ~FakeGoogle();
  FakeGoogle(const FakeGoogle&) = delete;
  FakeGoogle& operator=(const FakeGoogle&) = delete;

  int port() const;
  std::string base_url() const;  // http://127.0.0.1:PORT, both endpoint bases

  // What the authorization endpoint hands out (as sent in the redirect: percent-encoded) and the
  // decoded form the token endpoint expects.
  std::string code_in_redirect = "4%2F0AfakeCode-xyz";
  std::string expected_code = "4/0AfakeCode-xyz";
  std::string id_token = "eyJhbGciOiJSUzI1NiJ9.fake-id-token.sig";
  std::string expected_client_id;  // checked when not empty

  // Replaces the token endpoint's answer (status, content type, body) when set.
  struct TokenReply {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
  };
  void script_token_reply(TokenReply reply);

  std::vector<FakeGoogleRequest> requests() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace zorv::testing
