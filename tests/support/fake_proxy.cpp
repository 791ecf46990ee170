#include "support/fake_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace zorv::testing {

// dns_names must not be empty, because front() becomes the server's CN. For {"a.test", "b.test"}
// the extension line is "subjectAltName=DNS:a.test,DNS:b.test". The shell command is run inside
// dir, which is single-quoted.
TestAuthority make_test_authority(const std::filesystem::path& dir, const std::vector<std::string>& dns_names) {
  TestAuthority a{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
  const std::string d = "'" + dir.string() + "'";
  std::string san = "subjectAltName=";
  for (std::size_t i = 0; i < dns_names.size(); ++i) san += (i ? ",DNS:" : "DNS:") + dns_names[i];
  const std::string cmd =
      "cd " + d + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=Test Inspection CA' "
      "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign >/dev/null 2>&1 && "
      "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj '/CN=" + dns_names.front() + "' >/dev/null 2>&1 && "
      "printf '%s\\n' '" + san + "' > ext.cnf && "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 -extfile ext.cnf >/dev/null 2>&1";
  // The steps are chained with &&, so the first failing openssl step makes the whole command
  // non-zero.
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl could not make the test authority");
  return a;
}

struct FakeProxy::Impl {
  FakeProxyOptions options;
  int listen_fd = -1;
  std::atomic_bool stop{false};
  std::thread acceptor;
  std::vector<std::thread> workers;
  mutable std::mutex mutex;
  std::vector<std::string> requests;
  SSL_CTX* tls = nullptr;

  void record(std::string line) {
    std::lock_guard lock(mutex);
    requests.push_back(std::move(line));
  }

  // Reads up to the blank line ending a head; "" when the peer goes away first.
  template <class Read>
  static std::string read_head(Read read) {
    std::string head;
    char c;
    // The head is read one byte at a time, so nothing after the blank line is taken from the
    // socket.
    while (head.find("\r\n\r\n") == std::string::npos) {
      // A read that returns 0 (peer closed) or -1 (error, or the 30 s receive timeout) ends the
      // head as "".
      if (read(&c, 1) != 1) return {};
      head += c;
      // A head longer than 64 KiB without a blank line is treated like a peer that went away.
      if (head.size() > 65536) return {};
    }
    return head;
  }

  // extra must be complete header lines, each ending in CRLF. Every reply carries Content-Length
  // and Connection: close, so the worker closes the socket after one answer.
  static std::string reply(int status, const std::string& reason, const std::string& extra, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + extra + "Content-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }

  // Compares the header as an exact, case-sensitive substring. For credentials "u:p" the head must
  // contain "Proxy-Authorization: Basic dTpw\r\n".
  bool authorized(const std::string& head) const {
    if (options.credentials.empty()) return true;
    unsigned char out[512];
    const int n = EVP_EncodeBlock(out, reinterpret_cast<const unsigned char*>(options.credentials.data()),
                                  static_cast<int>(options.credentials.size()));
    const std::string expected = "Proxy-Authorization: Basic " + std::string(reinterpret_cast<char*>(out), n) + "\r\n";
    return head.find(expected) != std::string::npos;
  }

  void serve(int fd) {
    const auto read = [fd](char* b, int n) { return static_cast<int>(::recv(fd, b, n, 0)); };
    const auto write = [fd](const std::string& s) { (void)!::send(fd, s.data(), s.size(), MSG_NOSIGNAL); };
    const std::string head = read_head(read);
    if (head.empty()) return;
    const std::string line = head.substr(0, head.find(" HTTP/"));
    record(line);
    // The line is recorded first, so refused and unauthorized requests still appear in requests().
    // A refusal comes before the credential check.
    if (options.refuse_status)
      return write(reply(options.refuse_status, "Refused", "", "refused by the proxy"));
    if (!authorized(head))
      return write(reply(407, "Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"corp\"\r\n", ""));
    // A redirect applies only to plain requests. A CONNECT goes on to the tunnel path.
    if (!line.starts_with("CONNECT ") && !options.redirect_to.empty())
      return write(reply(302, "Found", "Location: " + options.redirect_to + "\r\n", ""));
    if (!line.starts_with("CONNECT ")) return write(reply(200, "OK", "", "via the proxy"));
    if (!tls) return write(reply(502, "Bad Gateway", "", ""));
    // After this answer the same socket carries the client's TLS handshake, which the proxy
    // accepts with its own certificate.
    write("HTTP/1.1 200 Connection established\r\n\r\n");
    SSL* ssl = SSL_new(tls);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      // Only one inner request is read and answered per tunnel; it is recorded with " (tunnel)"
      // appended.
      const std::string inner = read_head([ssl](char* b, int n) { return SSL_read(ssl, b, n); });
      if (!inner.empty()) {
        record(inner.substr(0, inner.find(" HTTP/")) + " (tunnel)");
        const std::string r = reply(200, "OK", "", "via the proxy");
        SSL_write(ssl, r.data(), static_cast<int>(r.size()));
      }
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
  }
};

FakeProxy::FakeProxy(FakeProxyOptions options) : impl_(std::make_shared<Impl>()) {
  impl_->options = std::move(options);
  if (!impl_->options.tls_cert.empty()) {
    impl_->tls = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_chain_file(impl_->tls, impl_->options.tls_cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(impl_->tls, impl_->options.tls_key.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("the proxy's certificate could not be loaded");
  }
  impl_->listen_fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(impl_->listen_fd, 16) != 0 ||
      ::getsockname(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("the fake proxy could not listen");
  port_ = ntohs(addr.sin_port);
  // The raw Impl pointer stays valid because the destructor joins this thread before impl_ is
  // released.
  impl_->acceptor = std::thread([impl = impl_.get()] {
    while (!impl->stop) {
      pollfd p{impl->listen_fd, POLLIN, 0};
      // The 50 ms poll timeout bounds how long the loop takes to notice stop.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept(impl->listen_fd, nullptr, nullptr);
      if (fd < 0) continue;
      // A client that goes quiet must not hold the proxy's end for ever.
      timeval quiet{30, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &quiet, sizeof quiet);
      // Only this thread grows workers, and the destructor reads the vector only after joining
      // this thread.
      impl->workers.emplace_back([impl, fd] {
        impl->serve(fd);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
      });
    }
  });
}

// The acceptor is joined before the workers. A worker stuck in recv can keep the destructor
// waiting until its 30 s receive timeout.
FakeProxy::~FakeProxy() {
  impl_->stop = true;
  impl_->acceptor.join();
  for (auto& t : impl_->workers) t.join();
  ::close(impl_->listen_fd);
  if (impl_->tls) SSL_CTX_free(impl_->tls);
}

std::string FakeProxy::url(const std::string& userinfo) const {
  return "http://" + (userinfo.empty() ? "" : userinfo + "@") + "127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> FakeProxy::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

}  // namespace zorv::testing
