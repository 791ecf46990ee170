/*
 * Two value readers on the cursor that follow the JSON library's reading: count() builds an
 * unsigned 64-bit integer digit by digit from the number the cursor takes, and skip_value() walks
 * any value recursively, checking it without keeping it.
 */
#include "base/json_record_reader.h"

namespace zorv {

JsonScan JsonRecordReader::count(std::uint64_t& out) {
  cur_.skip_ws();
  if (cur_.at_end()) return JsonScan::Invalid;
  std::string_view digits;
  bool integer = false;
  if (const char c = cur_.peek(); c != '-' && (c < '0' || c > '9')) return JsonScan::Invalid;
  if (!cur_.number(digits, integer) || !integer) return JsonScan::Invalid;
  if (digits == "-0") {
    out = 0;
    return JsonScan::Ok;
  }
  if (digits.front() == '-') return JsonScan::Invalid;
  std::uint64_t n = 0;
  for (const char d : digits) {
    const auto v = static_cast<std::uint64_t>(d - '0');
    // n * 10 + v must stay within UINT64_MAX: after n = 1844674407370955161, v = 6 is refused and
    // v = 5 gives exactly UINT64_MAX.
    if (n > (UINT64_MAX - v) / 10) return JsonScan::Invalid;
    n = n * 10 + v;
  }
  out = n;
  return JsonScan::Ok;
}

JsonScan JsonRecordReader::skip_value() {
  cur_.skip_ws();
  if (cur_.at_end()) return JsonScan::Invalid;
  switch (cur_.peek()) {
    case '"': return cur_.skip_string();
    case '[': return array([&] { return skip_value(); });
    case '{': {
      std::unordered_set<std::string> keys;
      // Each object gets its own key set, so a key may repeat across sibling or nested objects but
      // never within one.
      return object([&] { return keys.emplace(key_).second ? skip_value() : JsonScan::Invalid; });
    }
    case 't': return cur_.literal("true") ? JsonScan::Ok : JsonScan::Invalid;
    case 'f': return cur_.literal("false") ? JsonScan::Ok : JsonScan::Invalid;
    case 'n': return cur_.literal("null") ? JsonScan::Ok : JsonScan::Invalid;
    default: {
      std::string_view number;
      bool integer = false;
      return cur_.number(number, integer) ? JsonScan::Ok : JsonScan::Invalid;
    }
  }
}

}  // namespace zorv
