#pragma once
// A cursor over JSON text for strict one-pass readers that build no document. It checks the grammar
// the way the JSON library does. A cursor that leaves the rare forms (\u escapes, texts that are
// not UTF-8) to the library hands them back as Fallback; one that decodes everything itself reads
// \u escapes as the library does and refuses texts that are not UTF-8.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "base/utf8.h"

namespace zorv {

enum class JsonScan { Ok, Invalid, Fallback };

// The part of a text the JSON library parses: it skips a leading byte-order mark and reads a NUL
// outside a text as the end of its input, so "{}\0junk" is the document {} to it. A NUL inside a
// text is an error to it either way, and cut there the text is unterminated, an error here too.
inline std::string_view json_library_input(std::string_view text) {
  text = without_byte_order_mark(text);
  return text.substr(0, text.find('\0'));
}

class JsonCursor {
 public:
  enum class Strings { LeaveRareForms, DecodeAll };

  explicit JsonCursor(std::string_view text, Strings strings = Strings::LeaveRareForms)
      : p_(text.data()), end_(text.data() + text.size()), decode_all_(strings == Strings::DecodeAll) {}

  bool at_end() const { return p_ == end_; }
  // The next byte; only when not at_end().
  char peek() const { return *p_; }
  void advance() { ++p_; }
  // Where the cursor is in the text.
  const char* position() const { return p_; }

  void skip_ws() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  // White space, then c: consumed when present.
  bool eat(char c) {
    skip_ws();
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  // A number at the cursor; its text goes to `text`. `integer` tells whether it has neither fraction
  // nor exponent. False for bad grammar and for a number the library refuses as out of range.
  bool number(std::string_view& text, bool& integer) {
    const char* start = p_;
    integer = true;
    if (p_ != end_ && *p_ == '-') ++p_;
    if (p_ == end_) return false;
    if (*p_ == '0') {
      ++p_;
    } else if (!digits()) {
      return false;
    }
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      integer = false;
      if (!digits()) return false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      integer = false;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return false;
    }
    text = std::string_view(start, static_cast<std::size_t>(p_ - start));
    return fits_double(text);
  }

  // A text at the cursor (which is at its opening quote), unescaped into out.
  JsonScan string(std::string& out) {
    out.clear();
    return scan_string<true>(&out);
  }
  // Like string(), for a text the reader does not keep: nothing is copied.
  JsonScan skip_string() { return scan_string<false>(nullptr); }
  // Like string(), as a view: of the document's own bytes when the text holds no escape (nothing is
  // copied), else of `scratch` holding it unescaped.
  JsonScan text_view(std::string_view& out, std::string& scratch) {
    const char* open = p_;
    if (JsonScan r = scan_string<false>(nullptr); r != JsonScan::Ok) return r;
    const std::string_view raw(open + 1, static_cast<std::size_t>(p_ - open - 2));
    if (raw.find('\\') == std::string_view::npos) {
      out = raw;
      return JsonScan::Ok;
    }
    p_ = open;
    const JsonScan r = string(scratch);
    out = scratch;
    return r;
  }

 private:
  template <bool Keep>
  JsonScan scan_string(std::string* out) {
    ++p_;
    for (;;) {
      const char* run = p_;
      std::uint64_t high = 0;
      // Eight bytes a step while none of them ends the run; then byte by byte up to the one that does.
      for (std::uint64_t x; end_ - p_ >= 8 && (std::memcpy(&x, p_, 8), !has_run_end(x)); p_ += 8) high |= x;
      while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20)
        high |= static_cast<unsigned char>(*p_++);
      if ((high & kHighBits) && !is_valid_utf8(std::string_view(run, static_cast<std::size_t>(p_ - run))))
        return decode_all_ ? JsonScan::Invalid : JsonScan::Fallback;
      if constexpr (Keep) out->append(run, p_);
      if (p_ == end_ || static_cast<unsigned char>(*p_) < 0x20) return JsonScan::Invalid;
      if (*p_++ == '"') return JsonScan::Ok;
      if (p_ == end_) return JsonScan::Invalid;
      char c = *p_++;
      switch (c) {
        case '"':
        case '\\':
        case '/': break;
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'u': {
          if (!decode_all_) return JsonScan::Fallback;
          char32_t cp = 0;
          if (!escaped_char(cp)) return JsonScan::Invalid;
          if constexpr (Keep) append_utf8(*out, cp);
          continue;
        }
        default: return JsonScan::Invalid;
      }
      if constexpr (Keep) *out += c;
    }
  }

  static constexpr std::uint64_t kOnes = 0x0101010101010101;
  static constexpr std::uint64_t kHighBits = 0x8080808080808080;
  // Whether one of the eight bytes is a quote, a backslash or a control character: for each, a byte
  // whose subtraction borrows while its own high bit is clear.
  static bool has_run_end(std::uint64_t x) {
    const std::uint64_t quote = x ^ (kOnes * '"');
    const std::uint64_t backslash = x ^ (kOnes * '\\');
    return (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | ((x - kOnes * 0x20) & ~x)) & kHighBits;
  }

  // Four hex digits at the cursor.
  bool hex4(char32_t& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<char32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<char32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<char32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  }

  // The character of a \u escape whose "\u" is behind the cursor: a high surrogate must be followed
  // by an escaped low one, and a low one alone is refused, as the library does.
  bool escaped_char(char32_t& cp) {
    if (!hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
    if (cp < 0xD800 || cp > 0xDBFF) return true;
    char32_t low = 0;
    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
    p_ += 2;
    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    return true;
  }

  static void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Whether a number of valid grammar is finite as a double. The library reads every number with a
  // fraction or an exponent, and every integer beyond 64 bits, as a double and refuses one that
  // overflows to infinity ("1e999"); smaller integers always fit. Underflow to zero is accepted.
  static bool fits_double(std::string_view number) {
    std::size_t i = number.front() == '-' ? 1 : 0;
    // Decimal exponent of the first significant digit: the value lies in [10^lead, 10^(lead+1)).
    long lead = 0;
    bool significant = false;
    long int_digits = 0;
    for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i, ++int_digits) {
      if (!significant && number[i] != '0') {
        significant = true;
        lead = -int_digits;  // completed below once the integer part's length is known
      }
    }
    if (significant) lead += int_digits - 1;
    if (i < number.size() && number[i] == '.') {
      for (long k = 1; ++i < number.size() && number[i] >= '0' && number[i] <= '9'; ++k) {
        if (!significant && number[i] != '0') {
          significant = true;
          lead = -k;
        }
      }
    }
    if (!significant) return true;  // zero
    long exponent = 0;
    if (i < number.size()) {  // 'e' or 'E'
      ++i;
      const bool negative = number[i] == '-';
      if (number[i] == '-' || number[i] == '+') ++i;
      for (; i < number.size(); ++i)
        if (exponent < 100000) exponent = exponent * 10 + (number[i] - '0');
      if (negative) exponent = -exponent;
    }
    lead += exponent;
    if (lead < 308) return true;   // below 10^308 < DBL_MAX
    if (lead > 308) return false;  // at least 10^309
    // Between 10^308 and 10^309 rounding decides; no underflow is possible here.
    double value = 0;
    return std::from_chars(number.data(), number.data() + number.size(), value).ec == std::errc();
  }

  bool digits() {
    const char* start = p_;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ != start;
  }

  const char* p_;
  const char* end_;
  bool decode_all_;
};

}  // namespace zorv
