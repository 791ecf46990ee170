/*
 * Builds random JSON texts and damaged copies of them for comparing JSON readers. random_json runs
 * a recursive generator whose scalars come from a shared table of edge-case numbers and from
 * escaped texts. mutate_json then makes one to three edits using the fixed pieces in json_hazards,
 * which also holds those same numbers. All randomness comes from the caller's mt19937, so the same
 * seed gives the same text.
 */
#include "support/json_texts.h"

namespace zorv::testing {

namespace {

// Takes an explicit length so that a piece with an embedded NUL keeps the bytes after it.
std::string bytes(const char* s, std::size_t n) { return std::string(s, n); }

// A uniform draw from 0 to n-1, so n must be at least 1.
std::size_t pick(std::mt19937& rng, std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }

// Numbers of valid grammar around the edges of what the library keeps.
const std::vector<std::string>& number_forms() {
  static const std::vector<std::string> forms = {
      "0", "-0", "7", "-12", "0.5", "-0.0", "1e5", "2E-3", "1e+2", "12.25e1",
      "9223372036854775807", "-9223372036854775808", "-9223372036854775809", "18446744073709551615",
      "18446744073709551616", "1e308", "1.7976931348623157e308", "1.7976931348623158e308", "1.8e308", "1e309",
      "1e999", "-1e999", "1E400", "1e-999", "4.9e-324", "0.0000e999", "0e99999999999999999999",
      std::string(308, '9'), std::string(309, '9'), std::string(400, '9'), "1" + std::string(308, '0'),
      "0." + std::string(400, '0') + "1", "1" + std::string(300, '0') + ".5e8", "0.00001e313",
  };
  return forms;
}

std::string random_text(std::mt19937& rng) {
  // The pieces are already JSON-escaped, so every string is valid, and zero to three of them go
  // between the quotes.
  static const std::vector<std::string> parts = {
      "a", "Hi", " ", "é", "中文", "😀", "\\n", "\\t", "\\\"", "\\\\", "\\/", "\\u0041", "\\u00e9",
      "\\ud83d\\ude00", "\\u0000", "<tool", "data:", "\\r\\n",
  };
  std::string s = "\"";
  for (std::size_t n = pick(rng, 4); n > 0; --n) s += parts[pick(rng, parts.size())];
  return s + "\"";
}

void value(std::mt19937& rng, const std::vector<std::string>& keys, int depth, bool spread, std::string& out) {
  // When spread, one white-space character is fixed for this level and placed around brackets and
  // separators; compact output uses none.
  const std::string ws = spread ? std::string(" \n\t\r").substr(pick(rng, 4), 1) : "";
  // At depth 0 only kinds 0–4 (scalars) can be drawn, which bounds the nesting. Texts have two
  // kinds, and objects (6 and 7) get twice the weight of lists.
  const std::size_t kind = pick(rng, depth > 0 ? 8 : 5);
  switch (kind) {
    case 0: out += random_text(rng); break;
    case 1: out += number_forms()[pick(rng, number_forms().size())]; break;
    case 2: out += pick(rng, 2) ? "true" : "false"; break;
    case 3: out += "null"; break;
    case 4: out += random_text(rng); break;
    case 5: {
      out += "[" + ws;
      for (std::size_t n = pick(rng, 4), i = 0; i < n; ++i) {
        if (i) out += "," + ws;
        value(rng, keys, depth - 1, spread, out);
      }
      out += ws + "]";
      break;
    }
    default: {
      out += "{" + ws;
      for (std::size_t n = pick(rng, 5), i = 0; i < n; ++i) {
        if (i) out += "," + ws;
        // Keys are drawn with repeats and put between quotes as given, so an object can hold a
        // duplicate key. keys must not be empty whenever objects can be drawn.
        out += "\"" + keys[pick(rng, keys.size())] + "\"" + ws + ":" + ws;
        value(rng, keys, depth - 1, spread, out);
      }
      out += ws + "}";
    }
  }
}

}  // namespace

const std::vector<std::string>& json_hazards() {
  static const std::vector<std::string> hazards = [] {
    std::vector<std::string> h = {
        bytes("\0", 1), bytes("\0junk", 5), bytes("\0\0", 2), bytes(" \0{\"a\":", 7), bytes("\0\"\\u0041\"", 9),
        "\xEF\xBB\xBF", "\xEF\xBB", "\\u0041", "\\u00e9", "\\ud83d\\ude00", "\\ud800", "\\udc00", "\\u12",
        "\\u0000", "\\x", "\xC3\xA9", "\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8",
        "\x01", "\x7F", "\t", "\v", "\f", "\r\n", "\xC2\xA0", "/**/", "true", "nul", "1.", ".5", "01", "-",
        "+1", ",", ":", "{", "}", "[", "]", "\"", "\\", "\"\":", "[]", "{}",
    };
    for (const std::string& n : number_forms()) h.push_back(n);
    return h;
  }();
  return hazards;
}

std::string mutate_json(std::string text, std::mt19937& rng) {
  const auto& hazards = json_hazards();
  for (std::size_t edits = 1 + pick(rng, 3); edits > 0; --edits) {
    const std::string& h = hazards[pick(rng, hazards.size())];
    // Positions run up to text.size() inclusive, so an edit can land at the very end.
    const std::size_t at = pick(rng, text.size() + 1);
    switch (pick(rng, 6)) {
      case 0: text.insert(at, h); break;
      // At most the bytes that are left get replaced; at the end nothing is replaced and this acts
      // as an insert.
      case 1: text.replace(at, std::min<std::size_t>(1 + pick(rng, 4), text.size() - at), h); break;
      case 2: text += h; break;
      case 3:
        if (at < text.size()) text.erase(at, 1);
        break;
      case 4: text += bytes("\0", 1) + h; break;
      default: {
        // A number put in place of the number or literal at a random place, when there is one.
        const std::size_t start = text.find_first_of("-0123456789tfn", at);
        if (start == std::string::npos) break;
        // For example, in [true,1] from position 0, start is 1 and end is 5, so "true" is replaced
        // by a number. The search can also land inside a text.
        const std::size_t end = text.find_first_of(",]} \n", start);
        text.replace(start, (end == std::string::npos ? text.size() : end) - start,
                     number_forms()[pick(rng, number_forms().size())]);
      }
    }
  }
  return text;
}

std::string random_json(std::mt19937& rng, const std::vector<std::string>& keys, int depth) {
  std::string out;
  // Spread output is chosen one time in three.
  value(rng, keys, depth, pick(rng, 3) == 0, out);
  return out;
}

}  // namespace zorv::testing
