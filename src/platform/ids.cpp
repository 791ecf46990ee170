/*
 * Makes random version-4 UUIDs from libsodium's random bytes, running sodium_init once, on the
 * first call.
 */
#include "platform/ids.h"

#include <array>
#include <sodium.h>

namespace zorv::platform {
namespace {
void ensure_sodium() {
  static const int ready = sodium_init();
  (void)ready;
}
}  // namespace

std::string new_uuid_v4() {
  ensure_sodium();
  std::array<unsigned char, 16> b{};
  randombytes_buf(b.data(), b.size());
  // Byte 6 gets version nibble 4 and byte 8 variant bits 10, then each byte becomes two hex digits
  // with dashes before bytes 4, 6, 8 and 10 (8-4-4-4-12).
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 0x0f];
  }
  return out;
}

}  // namespace zorv::platform
