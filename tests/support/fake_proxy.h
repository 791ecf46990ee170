#pragma once
// A loopback HTTP proxy as a company network has one: plain requests are forwarded ("GET http://h/p"),
// https goes through a CONNECT tunnel, and the tunnel may be opened by a TLS inspection that answers
// with a certificate of its own authority. It may ask for a user and password (407) or refuse (403).
// It answers every request itself with 200 and the body "via the proxy": no traffic leaves the machine.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zorv::testing {

// A throwaway certificate authority and a certificate it signed for the given names, made with the
// openssl command in a folder of the caller's.
struct TestAuthority {
  std::filesystem::path ca_cert;  // PEM, what SSL_CERT_FILE names
  std::filesystem::path cert;     // the server's, PEM
  std::filesystem::path key;      // the server's key, PEM
};
TestAuthority make_test_authority(const std::filesystem::path& dir, const std::vector<std::string>& dns_names);

struct FakeProxyOptions {
  std::string credentials;  // "user:pass" the proxy asks for; "" for none
  int refuse_status = 0;    // 403 or another status every request gets; 0 for none
  std::string redirect_to;  // set: plain requests get a 302 to this URL instead of the 200
  // Set: CONNECT tunnels are opened by TLS with this certificate; unset: a CONNECT gets 502.
  std::filesystem::path tls_cert, tls_key;
};

class FakeProxy {
 public:
  explicit FakeProxy(FakeProxyOptions options = {});
  ~FakeProxy();
  FakeProxy(const FakeProxy&) = delete;
  FakeProxy& operator=(const FakeProxy&) = delete;

  int port() const { return port_; }
  // http://127.0.0.1:port, with "user:pass@" when given.
  std::string url(const std::string& userinfo = "") const;
  // The request lines it received, in order ("CONNECT api.example.test:443", "GET http://h/p", and
  // inside a tunnel "GET /p (tunnel)").
  std::vector<std::string> requests() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace zorv::testing
