#pragma once
// The Backend panel's request tester: one request exactly as the user wrote it, to the URL the user
// was shown (the UI sends it only on the user's action, which is the approval of that URL), and the
// reply for display. Every status, 4xx and 5xx included, is a reply; only a request that cannot be
// made is an error, as the plain text the command rejects with.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "platform/http.h"
#include "platform/net_address.h"
#include "platform/runtime.h"

namespace zorv::backend {

struct HttpReply {
  std::uint16_t status = 0;
  bool ok = false;            // status 200..299
  std::uint64_t time_ms = 0;  // from sending until the body was read
  std::uint64_t size = 0;     // bytes of `body`
  std::string content_type;   // "" when absent or not visible ASCII
  std::string body;           // decoded as UTF-8, invalid bytes replaced by U+FFFD
  bool operator==(const HttpReply&) const = default;
};
// {"status","ok","time_ms","size","content_type","body"}
void to_json(Json& j, const HttpReply& r);

struct TestRequest {
  std::string method;
  std::string url;
  std::vector<platform::HttpHeader> headers;  // as given: names untrimmed, repeats kept
  std::optional<std::string> body;
};

// The `headers` argument: a list of [name, value] pairs of texts. The error is the reason of the
// argument rejection ("invalid type: map, expected a sequence"), naming types, never values.
std::expected<std::vector<platform::HttpHeader>, std::string> parse_header_pairs(const Json& j);

struct RequestLimits {
  std::chrono::milliseconds timeout{30'000};  // the whole exchange, redirects included
  int max_redirects = 10;
  std::size_t max_body = std::size_t{16} << 20;  // bytes of body kept, cut at a character boundary
  // Where a redirect may not lead unless the first address connected to was such a place too.
  std::function<bool(std::string_view address)> is_local_address = platform::is_local_network_address;
};

// Method trimmed and upper-cased, URL trimmed (http or https only), headers with an empty trimmed
// name skipped. Redirects are followed here rather than by the client: each hop's connected address
// is checked before anything is sent on it, and the given headers go only to the given URL's origin.
// A 303, or a 301/302 answering a POST, continues as a GET without a body. Error texts never carry
// a header's name or value. A cancel or the time-out fails with Cancelled or TimedOut.
Result<HttpReply> http_request(const TestRequest& request, const platform::CancelFlag& cancel,
                               const RequestLimits& limits = {});

}  // namespace zorv::backend
