#pragma once
// Unicode character properties and case mapping over UTF-8 text, with an ASCII fast path. Rules that
// match identifiers or fold paths use these so non-ASCII names behave like ASCII ones.
#include <cstddef>
#include <string>
#include <string_view>

namespace zorv::platform {

// Decodes the character at s[i] (valid UTF-8 assumed) and advances i past it.
char32_t next_char(std::string_view s, std::size_t& i);

bool is_alphabetic(char32_t c);  // the Alphabetic property
bool is_numeric(char32_t c);     // general categories Nd, Nl and No
bool is_uppercase(char32_t c);   // the Uppercase property

// Full Unicode lower-case mapping (root locale).
std::string to_lower(std::string_view s);
// Full Unicode upper-case mapping (root locale).
std::string to_upper(std::string_view s);

}  // namespace zorv::platform
