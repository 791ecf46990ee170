#pragma once
// Pieces of hand-written compact JSON for writers that build no document: the text they write
// equals what the JSON library's dump() gives for the same values.
#include <string>
#include <string_view>

namespace zorv {

// s as a JSON string, escaped as the JSON library escapes it: quote, backslash, the short forms of
// the usual control characters and \u00xx for the others; everything else verbatim.
void append_json_string(std::string& out, std::string_view s);

}  // namespace zorv
