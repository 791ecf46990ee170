/*
 * Decides whether address text is local: inet_pton parses it as IPv4, else IPv6, into bytes, and
 * checks on the leading bytes pick the range. IPv6 forms that embed an IPv4 address are judged by
 * their last four bytes, and text that parses as neither counts as local.
 */
#include "platform/net_address.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <string>

namespace zorv::platform {

namespace {

bool is_local_v4(const std::uint8_t* a) {
  switch (a[0]) {
    case 0:
    case 10:
    case 127: return true;
    // 100.64/10: the second byte's top two bits are 01, e.g. 100.100 (0x64 & 0xC0 = 0x40) is
    // local, 100.128 is not.
    case 100: return (a[1] & 0xC0) == 64;
    case 169: return a[1] == 254;
    // 172.16/12: second byte 16 to 31, high nibble 1.
    case 172: return (a[1] & 0xF0) == 16;
    case 192: return a[1] == 168;
    default: return false;
  }
}

bool all_zero(const std::uint8_t* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

bool is_local_v6(const std::uint8_t* a) {
  if (all_zero(a, 10) && a[10] == 0xFF && a[11] == 0xFF) return is_local_v4(a + 12);  // ::ffff:a.b.c.d
  // With twelve zero bytes, three more zeros cover :: and ::1, else the last four are read as
  // IPv4.
  if (all_zero(a, 12)) return all_zero(a + 12, 3) || is_local_v4(a + 12);         // ::, ::1, ::a.b.c.d
  // The 64:ff9b::/96 prefix, the remaining bytes zero-filled.
  static constexpr std::uint8_t kNat64[12] = {0x00, 0x64, 0xFF, 0x9B};
  if (std::equal(a, a + 12, kNat64)) return is_local_v4(a + 12);
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return true;  // link-local
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0xC0) return true;  // the old site-local
  return (a[0] & 0xFE) == 0xFC;                           // unique-local
}

}  // namespace

bool is_local_network_address(std::string_view address) {
  // A scope suffix ("fe80::1%eth0") names an interface: link-local whatever comes before it.
  if (address.find('%') != std::string_view::npos) return true;
  const std::string text(address);
  std::array<std::uint8_t, 16> bytes{};
  if (::inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return is_local_v4(bytes.data());
  if (::inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) return is_local_v6(bytes.data());
  // Unparsable text is treated as local, so it never passes as a public address.
  return true;
}

}  // namespace zorv::platform
