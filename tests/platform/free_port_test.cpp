#include "platform/free_port.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zorv::platform {
namespace {

bool can_bind_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

TEST(FreePort, IsReleasedForTheToolToBind) {
  auto port = pick_free_tcp_port("127.0.0.1");
  ASSERT_TRUE(port) << port.error().text;
  EXPECT_GT(*port, 0);
  EXPECT_TRUE(can_bind_loopback(*port));
}

TEST(FreePort, AnAddressThatDoesNotResolveOrBindIsABindFailure) {
  for (const char* host : {"999.1.1.1", "192.0.2.1", "not a host"}) {
    SCOPED_TRACE(host);
    auto port = pick_free_tcp_port(host);
    ASSERT_FALSE(port);
    EXPECT_EQ(port.error().step, FreePortError::Step::Bind);
    EXPECT_FALSE(port.error().text.empty());
  }
}

}  // namespace
}  // namespace zorv::platform
