/*
 * Checks is_local_network_address against a table of literals. Loopback, private, link-local,
 * shared and unspecified ranges count as local, and IPv4-mapped, IPv4-compatible and 64:ff9b::
 * forms follow the address they embed.
 */
#include "platform/net_address.h"

#include <gtest/gtest.h>

namespace zorv::platform {
namespace {

TEST(NetAddress, LocalNetworksAndPublicOnes) {
  struct Case {
    const char* address;
    bool local;
  };
  const Case cases[] = {
      {"127.0.0.1", true},     {"127.255.0.9", true},    {"10.1.2.3", true},         {"172.16.0.1", true},
      {"172.31.255.255", true}, {"172.32.0.1", false},   {"172.15.0.1", false},      {"192.168.1.1", true},
      {"192.169.1.1", false},   {"169.254.169.254", true}, {"100.64.0.1", true},     {"100.128.0.1", false},
      {"0.0.0.0", true},        {"8.8.8.8", false},      {"93.184.216.34", false},   {"::1", true},
      {"::", true},             {"fe80::1", true},       {"fe80::1%eth0", true},     {"fd12:3456::1", true},
      {"fc00::1", true},        {"::ffff:127.0.0.1", true}, {"::ffff:8.8.8.8", false}, {"::127.0.0.1", true},
      {"64:ff9b::a00:1", true}, {"64:ff9b::808:808", false}, {"2001:4860:4860::8888", false},
      {"localhost", true},      {"", true},              {"999.1.1.1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(is_local_network_address(c.address), c.local);
  }
}

}  // namespace
}  // namespace zorv::platform
