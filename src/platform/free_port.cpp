/*
 * Finds a free TCP port: the numeric host resolves with port 0, each resolved address in turn gets
 * a bind and listen until one succeeds, and the port the kernel chose is read back. The socket
 * closes on return, so another process may take the port before the tool binds it.
 */
#include "platform/free_port.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/error.h"
#include "platform/unique_fd.h"

namespace zorv::platform {

std::expected<std::uint16_t, FreePortError> pick_free_tcp_port(std::string_view host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // A host name rather than a numeric address fails here and is reported as a Bind error.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string node(host);
  // With EAI_SYSTEM the reason is in errno, not in gai_strerror.
  if (const int rc = ::getaddrinfo(node.c_str(), "0", &hints, &found); rc != 0)
    return std::unexpected(FreePortError{FreePortError::Step::Bind, rc == EAI_SYSTEM ? os_error_text(errno) : ::gai_strerror(rc)});
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> list(found, ::freeaddrinfo);

  std::string last_error = os_error_text(EADDRNOTAVAIL);
  for (const addrinfo* a = list.get(); a; a = a->ai_next) {
    const UniqueFd sock(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
    const int fd = sock.get();
    if (!sock) {
      last_error = os_error_text(errno);
      continue;
    }
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 1) != 0) {
      last_error = os_error_text(errno);
      continue;
    }
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    const bool named = ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0;
    // Saved at once, before anything else can overwrite errno.
    const int name_errno = errno;
    if (!named) return std::unexpected(FreePortError{FreePortError::Step::LocalAddress, os_error_text(name_errno)});
    // The kernel picked the port because 0 was asked for; ntohs turns it from network order into
    // host order.
    if (local.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port);
    if (local.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(local).sin6_port);
    return std::unexpected(FreePortError{FreePortError::Step::LocalAddress, os_error_text(EAFNOSUPPORT)});
  }
  // No address could be bound: the last address's error is reported.
  return std::unexpected(FreePortError{FreePortError::Step::Bind, last_error});
}

}  // namespace zorv::platform
