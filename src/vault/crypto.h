#pragma once
// The vault's cryptography: Argon2id key derivation, XChaCha20-Poly1305 sealing, and the hex text
// the sealed bytes are stored as.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "vault/state.h"

namespace zorv::vault {

// Argon2id, version 0x13: 2 passes over 19456 KiB, one lane, a 16-byte salt, a 32-byte key.
inline constexpr unsigned long long kKdfPasses = 2;
inline constexpr std::size_t kKdfMemoryBytes = 19456 * 1024;  // the library counts bytes, not KiB
inline constexpr std::size_t kSaltBytes = 16;

// Sealed form: nonce, then ciphertext, then tag; no associated data.
inline constexpr std::size_t kNonceBytes = 24;
inline constexpr std::size_t kTagBytes = 16;

// Sealed under the key at set-up; unlocking must open it to exactly these bytes. Changing it locks
// every existing vault out for good.
inline constexpr std::string_view kVerifierMarker = "zorv-vault-v1";
static_assert(kVerifierMarker.size() == 13);

// The key from the passphrase bytes exactly as given. A salt that is not 16 bytes, or a derivation
// the library refuses, is "key derivation failed: " and the reason.
Result<SecretKey> derive_vault_key(std::string_view passphrase, std::span<const std::uint8_t> salt);

// 16 bytes from the system's secure random source.
std::vector<std::uint8_t> new_salt();

// A fresh random nonce, then the ciphertext with its tag: 40 bytes more than the plaintext.
Result<std::vector<std::uint8_t>> vault_encrypt(const SecretKey& key, std::string_view plaintext);
// "corrupt vault blob" (shorter than a nonce), "decryption failed — wrong PIN?" (no room for the tag,
// or authentication fails), "invalid utf8 in vault".
Result<std::string> vault_decrypt(const SecretKey& key, std::span<const std::uint8_t> sealed);

// Whether the bytes open to the verifier marker under the key (compared in constant time).
bool opens_to_marker(const SecretKey& key, std::span<const std::uint8_t> sealed_marker);

// Lower-case hex, two digits per byte.
std::string hex_encode(std::span<const std::uint8_t> bytes);
// Either case; an odd length or a pair that is not two hex digits is "bad hex".
Result<std::vector<std::uint8_t>> hex_decode(std::string_view hex);

}  // namespace zorv::vault
