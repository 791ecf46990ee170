#pragma once
// Shared by the fuzz targets: the input as text, and a property that failed. A failure prints what
// was compared and aborts, so libFuzzer keeps the input as a crash to replay.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace zorv::fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Control bytes and bytes above 0x7E written as \xNN, so a report shows exactly what differed.
inline std::string shown(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += c;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    }
  }
  return out;
}

// Run before a failure aborts, for a target that must remove what it made (a crash skips destructors).
inline void (*before_failure)() = nullptr;

[[noreturn]] inline void property_failed(std::string_view property, std::string_view detail) {
  if (before_failure) before_failure();
  std::fprintf(stderr, "\nproperty failed: %.*s\n%.*s\n", static_cast<int>(property.size()), property.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void check(bool holds, std::string_view property, const std::string& detail = {}) {
  if (!holds) property_failed(property, detail);
}

}  // namespace zorv::fuzz
