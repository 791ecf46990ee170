/*
 * Holds the 32-byte key in zeroed sodium guarded memory, released through sodium_free on
 * destruction or move-assignment.
 */
#include "vault/state.h"

#include <sodium.h>

namespace zorv::vault {

std::optional<SecretKey> SecretKey::allocate() {
  static const int ready = sodium_init();
  if (ready < 0) return std::nullopt;
  auto* bytes = static_cast<std::uint8_t*>(sodium_malloc(kSize));
  if (!bytes) return std::nullopt;
  sodium_memzero(bytes, kSize);
  return SecretKey(bytes);
}

SecretKey& SecretKey::operator=(SecretKey&& other) noexcept {
  // The self-move check stops the key from freeing its own bytes.
  if (this != &other) {
    if (bytes_) sodium_free(bytes_);
    bytes_ = other.bytes_;
    other.bytes_ = nullptr;
  }
  return *this;
}

SecretKey::~SecretKey() {
  if (bytes_) sodium_free(bytes_);
}

}  // namespace zorv::vault
