#pragma once
// A TCP port that is free right now on a local address, for a tool that must be told where to listen.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zorv::platform {

struct FreePortError {
  enum class Step { Bind, LocalAddress };
  Step step = Step::Bind;  // Bind: the address did not resolve or no address could be bound
  std::string text;        // the system's description of the last error
};

// Resolves `host` (a numeric address: no name lookup) with port 0, binds a listening socket on the
// first address that takes it, reads the port the system chose and closes the socket again before
// returning, so the tool can bind it.
std::expected<std::uint16_t, FreePortError> pick_free_tcp_port(std::string_view host);

}  // namespace zorv::platform
