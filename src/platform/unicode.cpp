/*
 * Answers character-property and case questions over UTF-8 text. ASCII is handled inline and
 * everything else goes to ICU. next_char turns bytes into code points for the property tests.
 * to_lower and to_upper share map_case, which tries an in-place ASCII pass first and falls back to
 * ICU's full mapping.
 */
#include "platform/unicode.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

namespace zorv::platform {

char32_t next_char(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // The lead byte gives the length: 0xF0 and above four, 0xE0 three, 0xC0 two. A stray
  // continuation byte counts as one byte and comes back as its raw value.
  std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
  // A sequence cut short by the end of s shrinks to what remains, so reading never passes
  // s.size().
  if (i + len > s.size()) len = s.size() - i;
  char32_t c = len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : len == 4 ? (b0 & 0x07) : b0;
  // Each continuation byte adds six bits: for "é" (C3 A9), 0x03 << 6 | 0x29 gives 0xE9.
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return c;
}

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  // Digits, letter numbers such as Roman numerals, and other numbers such as superscripts all
  // count; ASCII counts only 0 to 9.
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool is_uppercase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

namespace {

enum class Case { Lower, Upper };

std::string map_case(std::string_view s, Case to) {
  std::string out(s);
  bool ascii = true;
  for (char& ch : out) {
    const auto b = static_cast<unsigned char>(ch);
    // The first byte at or above 0x80 stops the pass with out already partly mapped, which is why
    // out is cleared and rebuilt from s.
    if (b >= 0x80) {
      ascii = false;
      break;
    }
    if (to == Case::Lower && b >= 'A' && b <= 'Z') ch = static_cast<char>(b + 32);
    if (to == Case::Upper && b >= 'a' && b <= 'z') ch = static_cast<char>(b - 32);
  }
  if (ascii) return out;
  out.clear();
  // The root locale applies no language's special rules, so the result does not change with the
  // user's locale.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  if (to == Case::Lower)
    u.toLower(icu::Locale::getRoot());
  else
    u.toUpper(icu::Locale::getRoot());
  u.toUTF8String(out);
  return out;
}

}  // namespace

std::string to_lower(std::string_view s) { return map_case(s, Case::Lower); }

std::string to_upper(std::string_view s) { return map_case(s, Case::Upper); }

}  // namespace zorv::platform
