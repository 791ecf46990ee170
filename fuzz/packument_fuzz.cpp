// An npm packument's description and readme, read without a tree, against the JSON library's reading:
// a body is accepted exactly when the library accepts it (a byte-order mark, numbers beyond 64 bits
// and deep nesting included), and a top-level "description" or "readme" the library reads as a
// string comes out as that string; an absent one comes out empty.
#include "base/json.h"
#include "docs/fetch.h"
#include "fuzz_check.h"

using zorv::fuzz::check;
using zorv::fuzz::shown;
using zorv::fuzz::text_of;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = text_of(data, size);
  const auto read = zorv::docs::read_packument(body);
  const zorv::Json doc = zorv::Json::parse(body, nullptr, false);
  check(read.has_value() == !doc.is_discarded(), "accepted exactly when the JSON library accepts it",
        shown(body) + (read ? "\nread, the library refuses" : "\nrefused, the library reads it"));
  if (!read || !doc.is_object()) return 0;
  for (const auto& [key, got] : {std::pair{"description", &read->description}, std::pair{"readme", &read->readme}}) {
    const auto it = doc.find(key);
    if (it == doc.end()) {
      check(got->empty(), "an absent member comes out empty", shown(body) + "\n" + key + ": " + shown(*got));
    } else if (it->is_string()) {
      check(*got == it->get<std::string>(), "a string member comes out as the library reads it",
            shown(body) + "\n" + key + ": " + shown(*got) + " against " + shown(it->get<std::string>()));
    }
  }
  return 0;
}
