// URLs read as a browser reads them: what the reader writes out reads back the same (the standard's
// serializer round-trips), and an http or https URL it accepts is plain ASCII without spaces or
// controls, safe to hand to the HTTP client and to show.
#include <string>

#include "fuzz_check.h"
#include "platform/web_url.h"

using zorv::fuzz::check;
using zorv::fuzz::shown;
using zorv::fuzz::text_of;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = text_of(data, size);
  const auto url = zorv::platform::parse_web_url(text);
  if (!url) {
    check(!url.error().empty(), "a refusal says why", shown(text));
    return 0;
  }
  const std::string& s = *url;
  if (!s.starts_with("http://") && !s.starts_with("https://")) return 0;  // another scheme comes back as given
  for (const char c : s)
    check(c > 0x20 && c < 0x7F, "an http URL written out is printable ASCII", shown(text) + " -> " + shown(s));
  const auto again = zorv::platform::parse_web_url(s);
  check(again.has_value() && *again == s, "a URL written out reads back the same",
        shown(text) + " -> " + shown(s) + " -> " + (again ? shown(*again) : "error: " + again.error()));
  return 0;
}
