#pragma once
// Strict one-pass reading of JSON records into plain structs, on the JSON cursor: every field of a
// record named once, each value of its exact type, nothing but white space after the document. A
// subclass spells out its records with record(), array() and the value readers below.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/json_cursor.h"

namespace zorv {

class JsonRecordReader {
 public:
  // What a key that the record does not name does: hand the document to the library (Fallback), or
  // be read past, its value checked like any other and its key still counted as given once.
  enum class UnknownKeys { Fallback, Skip };

  // Deeper nesting is refused: every reader and writer of these records recurses once per level.
  static constexpr unsigned kMaxDepth = 256;

 protected:
  JsonRecordReader(std::string_view text, JsonCursor::Strings strings, UnknownKeys unknown)
      : cur_(text, strings), unknown_(unknown) {}

  static bool ok(JsonScan r) { return r == JsonScan::Ok; }

  // A field's position in its record's key list, or -1 for a key the record does not name. Written
  // documents hold the keys in list order, so the one after the previous key is tried first.
  template <std::size_t N>
  static int field_index(const std::array<std::string_view, N>& names, std::string_view key, int previous) {
    if (const auto next = static_cast<std::size_t>(previous + 1); next < N && names[next] == key)
      return static_cast<int>(next);
    for (std::size_t i = 0; i < N; ++i)
      if (names[i] == key) return static_cast<int>(i);
    return -1;
  }

  // An object whose keys are `names`, each at most once; those whose bit is not in `optional` must
  // be there. value(field) reads the value of one named field.
  template <std::size_t N, class F>
  JsonScan record(const std::array<std::string_view, N>& names, std::uint32_t optional, F&& value) {
    static_assert(N <= 32);
    std::uint32_t seen = 0;
    int field = -1;
    std::unique_ptr<std::unordered_set<std::string>> others;
    JsonScan r = object([&] {
      const int f = field_index(names, key_, field);
      if (f < 0) {
        if (unknown_ == UnknownKeys::Fallback) return JsonScan::Fallback;
        if (!others) others = std::make_unique<std::unordered_set<std::string>>();
        if (!others->emplace(key_).second) return JsonScan::Invalid;
        return skip_value();
      }
      field = f;
      const std::uint32_t bit = 1u << f;
      if (seen & bit) return JsonScan::Invalid;
      seen |= bit;
      return value(f);
    });
    if (!ok(r)) return r;
    constexpr std::uint32_t all = N == 32 ? ~0u : (1u << N) - 1;
    return ((seen | optional) & all) == all ? JsonScan::Ok : JsonScan::Invalid;
  }

  // An object; member() reads the value of the member whose key is in key_.
  template <class F>
  JsonScan object(F&& member) {
    if (!cur_.eat('{')) return JsonScan::Invalid;
    if (++depth_ > kMaxDepth) return JsonScan::Invalid;
    if (!cur_.eat('}')) {
      do {
        cur_.skip_ws();
        if (cur_.at_end() || cur_.peek() != '"') return JsonScan::Invalid;
        key_at_ = cur_.position();
        if (JsonScan r = cur_.text_view(key_, key_text_); !ok(r)) return r;
        if (!cur_.eat(':')) return JsonScan::Invalid;
        if (JsonScan r = member(); !ok(r)) return r;
      } while (cur_.eat(','));
      if (!cur_.eat('}')) return JsonScan::Invalid;
    }
    --depth_;
    return JsonScan::Ok;
  }

  template <class F>
  JsonScan array(F&& element) {
    if (!cur_.eat('[')) return JsonScan::Invalid;
    if (++depth_ > kMaxDepth) return JsonScan::Invalid;
    if (!cur_.eat(']')) {
      do {
        if (JsonScan r = element(); !ok(r)) return r;
      } while (cur_.eat(','));
      if (!cur_.eat(']')) return JsonScan::Invalid;
    }
    --depth_;
    return JsonScan::Ok;
  }

  bool at(char c) {
    cur_.skip_ws();
    return !cur_.at_end() && cur_.peek() == c;
  }

  JsonScan text(std::string& out) { return at('"') ? cur_.string(out) : JsonScan::Invalid; }
  JsonScan skip_text() { return at('"') ? cur_.skip_string() : JsonScan::Invalid; }

  // `null` at the cursor, consumed.
  bool null() { return at('n') && cur_.literal("null"); }

  JsonScan boolean(bool& out) {
    cur_.skip_ws();
    if (cur_.literal("true")) out = true;
    else if (cur_.literal("false")) out = false;
    else return JsonScan::Invalid;
    return JsonScan::Ok;
  }

  // A non-negative integer that fits 64 bits. "-0" is the integer 0 to the JSON library, so it
  // counts; a fraction, an exponent or a value too large is a floating-point number to it.
  JsonScan count(std::uint64_t& out);

  // Any JSON value, checked and dropped; its objects may not repeat a key either.
  JsonScan skip_value();

  // The end of the document: only white space may follow.
  JsonScan finish() {
    cur_.skip_ws();
    return cur_.at_end() ? JsonScan::Ok : JsonScan::Invalid;
  }

  JsonCursor cur_;
  std::string_view key_;  // the member's key, valid until the next key is read
  const char* key_at_ = nullptr;  // the opening quote of key_

 private:
  std::string key_text_;  // a key that held an escape, unescaped
  UnknownKeys unknown_;
  unsigned depth_ = 0;
};

}  // namespace zorv
