#pragma once
// A cursor over JSON text for strict one-pass readers that build no document. It checks the grammar
// the way the JSON library does; the rare forms a reader leaves to the library (\u escapes, texts
// that are not UTF-8) come back as Fallback so the library decides them.
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace zorv {

enum class JsonScan { Ok, Invalid, Fallback };

class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool at_end() const { return p_ == end_; }
  // The next byte; only when not at_end().
  char peek() const { return *p_; }
  void advance() { ++p_; }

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

  // A number at the cursor, grammar only; its text goes to `text`. `integer` tells whether it has
  // neither fraction nor exponent.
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
    return true;
  }

  // A text at the cursor (which is at its opening quote), unescaped into out.
  JsonScan string(std::string& out) {
    out.clear();
    return scan_string<true>(&out);
  }
  // Like string(), for a text the reader does not keep: nothing is copied.
  JsonScan skip_string() { return scan_string<false>(nullptr); }

 private:
  template <bool Keep>
  JsonScan scan_string(std::string* out) {
    ++p_;
    for (;;) {
      const char* run = p_;
      unsigned char high = 0;
      while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20)
        high |= static_cast<unsigned char>(*p_++);
      if ((high & 0x80) && !is_valid_utf8(std::string_view(run, static_cast<std::size_t>(p_ - run))))
        return JsonScan::Fallback;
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
        case 'u': return JsonScan::Fallback;
        default: return JsonScan::Invalid;
      }
      if constexpr (Keep) *out += c;
    }
  }

  bool digits() {
    const char* start = p_;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ != start;
  }

  const char* p_;
  const char* end_;
};

}  // namespace zorv
