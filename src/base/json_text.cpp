/*
 * Turns a JSON value into the text a type error shows, and reads text fields of UI records with
 * those errors. describe_json_value names the value's type and, for scalars, its value, with
 * strings going through quote_debug and floats through float_text. The field readers look the key
 * up and treat absence or null as each one allows. They leave every type check to text_of, so each
 * refusal reads the same way.
 */
#include "base/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>

#include "base/utf8.h"

namespace zorv {

namespace {

// A string as a debug-quoted literal: "…" with \\, \", \n, \r, \t, \0 and \u{…} for other controls.
std::string quote_debug(std::string_view s) {
  std::string out = "\"";
  // Invalid UTF-8 becomes U+FFFD first, so the loop below meets only well-formed sequences, and a
  // 0xC2 lead byte is always followed by a continuation byte.
  const std::string text = decode_utf8_lossy(s);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
          // C1 controls (U+0080..U+009F)
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i + 1]));
          ++i;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// A float as the shortest text that reads back to it, in positional notation with at least one
// decimal ("1.0", "0.00000015", "100000000000000000000.0").
std::string float_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  // Scientific format without a precision yields the shortest digits that read back to d, such as
  // "1.5e-07" or "1e+20".
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string sci(buf, r.ptr);
  std::string sign;
  if (sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  const auto e = sci.find('e');
  const int exp = std::stoi(sci.substr(e + 1));
  std::string digits = sci.substr(0, e);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  // digits = d0 d1 d2 …, value = 0.d0d1… × 10^(exp+1)
  const int point = exp + 1;
  std::string out;
  // point is how many digits stand before the decimal point. 1.5e-07 gives digits 15 and point -6,
  // hence "0." plus six zeros plus 15. 1e+20 gives point 21 past one digit, hence twenty zeros and
  // ".0". 123.45 (1.2345e+02) splits its digits after the third.
  if (point <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
  } else {
    out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return sign + out;
}

}  // namespace

std::string describe_json_value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>() ? "true" : "false");
    // Signed and unsigned integers read alike, so a value above INT64_MAX is still shown whole.
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", float_text(v.get<double>()));
    case Json::value_t::string: return "string " + quote_debug(v.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    default: return "value";
  }
}

std::string invalid_type_text(const Json& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_json_value(found), expected);
}

namespace {

std::expected<std::string, std::string> text_of(const Json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type_text(v, "a string"));
  return v.get<std::string>();
}

}  // namespace

std::expected<std::string, std::string> text_field(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::unexpected(fmt::format("missing field `{}`", key));
  return text_of(*it);
}

std::expected<std::string, std::string> text_field_or_empty(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  // Only absence yields empty text: a present null reaches text_of and is refused.
  if (it == object.end()) return std::string();
  return text_of(*it);
}

std::expected<std::optional<std::string>, std::string> optional_text_field(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>{};
  return text_of(*it);
}

std::expected<std::optional<std::vector<std::string>>, std::string> optional_text_list(const std::optional<Json>& v) {
  if (!v || v->is_null()) return std::optional<std::vector<std::string>>{};
  if (!v->is_array()) return std::unexpected(invalid_type_text(*v, "a sequence"));
  std::vector<std::string> texts;
  texts.reserve(v->size());
  for (const auto& item : *v) {
    auto text = text_of(item);
    // The first item that is not a string ends the read with its error; no partial list is given
    // back.
    if (!text) return std::unexpected(std::move(text.error()));
    texts.push_back(std::move(*text));
  }
  return texts;
}

}  // namespace zorv
