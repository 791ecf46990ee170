// A JSON document laid out one member per line changes only white space: with the white space
// outside strings taken out, the output is the input, and the library reads the same value from
// both. A text it does not lay out comes back unchanged.
#include <string>

#include "base/json.h"
#include "base/json_layout.h"
#include "fuzz_check.h"

using zorv::fuzz::check;
using zorv::fuzz::shown;
using zorv::fuzz::text_of;

namespace {

// The text without the white space between tokens; a string's bytes kept as they are.
std::string tokens(std::string_view json) {
  std::string out;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      out += c;
      if (c == '\\' && i + 1 < json.size()) out += json[++i];
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
      out += c;
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      out += c;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = text_of(data, size);
  const std::string laid = zorv::one_member_per_line(text);
  if (laid == text) return 0;
  check(zorv::Json::accept(text), "only a document the library accepts is laid out", shown(text));
  check(tokens(laid) == tokens(text), "only white space changes", shown(text) + "\n-> " + shown(laid));
  check(zorv::Json::parse(laid) == zorv::Json::parse(text), "the library reads the same value",
        shown(text) + "\n-> " + shown(laid));
  return 0;
}
