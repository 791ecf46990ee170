#pragma once
// What kind of network an IP address belongs to, for requests that must not be steered from the
// internet into the user's own machine or network.
#include <string_view>

namespace zorv::platform {

// True for loopback (127/8, ::1), link-local (169.254/16, fe80::/10), private (10/8, 172.16/12,
// 192.168/16, fc00::/7), shared (100.64/10) and unspecified (0/8, ::) addresses, IPv4 addresses
// written inside IPv6 (::ffff:a.b.c.d, ::a.b.c.d, 64:ff9b::a.b.c.d) judged as IPv4, and for text that
// is no address at all.
bool is_local_network_address(std::string_view address);

}  // namespace zorv::platform
