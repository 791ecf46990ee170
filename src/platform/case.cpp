/*
 * Lower-cases UTF-8 text. Pure ASCII is mapped byte by byte, and anything else goes through ICU's
 * full root-locale mapping, which may change the length.
 */
#include "platform/case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace zorv::platform {

std::string to_lower(std::string_view s) {
  // A single byte at or above 0x80 sends the whole text to ICU.
  const bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace zorv::platform
