/*
 * Derives the vault key from a passphrase with Argon2id and seals and opens values with
 * XChaCha20-Poly1305. It also checks a key against the sealed verifier marker and turns sealed
 * bytes into hex text and back. Every libsodium path first passes sodium_ready. vault_decrypt
 * keeps its plaintext in a WipedBytes buffer, so it is zeroed however the function returns.
 * opens_to_marker builds on vault_decrypt and zeroes its opened copy after comparing.
 */
#include "vault/crypto.h"

#include <sodium.h>

#include <fmt/format.h>

#include "base/utf8.h"

namespace zorv::vault {

namespace {

bool sodium_ready() {
  // The function-local static runs sodium_init once. A negative result means failure, and 1
  // (already initialised) still counts as ready.
  static const int ready = sodium_init();
  return ready >= 0;
}

// Plaintext that goes out of scope is wiped first: a decrypted value that is refused must not linger.
struct WipedBytes {
  std::vector<std::uint8_t> bytes;
  explicit WipedBytes(std::size_t n) : bytes(n) {}
  ~WipedBytes() {
    if (!bytes.empty()) sodium_memzero(bytes.data(), bytes.size());
  }
};

// Returns the value of one hex digit in either case. Any other character gives -1, which
// hex_decode turns into "bad hex".
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Result<SecretKey> derive_vault_key(std::string_view passphrase, std::span<const std::uint8_t> salt) {
  if (salt.size() != kSaltBytes)
    return fail(fmt::format("key derivation failed: salt is {} bytes, expected {}", salt.size(), kSaltBytes));
  if (!sodium_ready()) return fail("key derivation failed: the crypto library could not start");
  // The guarded buffer is allocated first so that crypto_pwhash writes the key straight into it.
  auto key = SecretKey::allocate();
  if (!key) return fail("key derivation failed: no memory for the key");
  // The salt length was checked above because crypto_pwhash reads exactly crypto_pwhash_SALTBYTES
  // (16) bytes from salt.data().
  if (crypto_pwhash(key->data(), SecretKey::kSize, passphrase.data(), passphrase.size(), salt.data(), kKdfPasses,
                    kKdfMemoryBytes, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return fail("key derivation failed: out of memory");
  return std::move(*key);
}

std::vector<std::uint8_t> new_salt() {
  std::vector<std::uint8_t> salt(kSaltBytes);
  if (sodium_ready()) randombytes_buf(salt.data(), salt.size());
  return salt;
}

Result<std::vector<std::uint8_t>> vault_encrypt(const SecretKey& key, std::string_view plaintext) {
  if (!sodium_ready() || plaintext.size() > crypto_aead_xchacha20poly1305_ietf_MESSAGEBYTES_MAX)
    return fail("encryption failed");
  // The buffer holds a 24-byte nonce, then the ciphertext at the plaintext's length, then the
  // 16-byte tag. For example, the 13-byte marker seals to 24 + 13 + 16 = 53 bytes, which is 106
  // hex characters.
  std::vector<std::uint8_t> sealed(kNonceBytes + plaintext.size() + kTagBytes);
  // The nonce is written at the front and also passed as the nonce argument, so decryption reads
  // it back from the same place.
  randombytes_buf(sealed.data(), kNonceBytes);
  unsigned long long written = 0;
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data() + kNonceBytes, &written,
                                                 reinterpret_cast<const unsigned char*>(plaintext.data()),
                                                 plaintext.size(), nullptr, 0, nullptr, sealed.data(),
                                                 key.data()) != 0)
    return fail("encryption failed");
  // In combined mode written is the plaintext length plus 16, so this keeps the size computed
  // above.
  sealed.resize(kNonceBytes + written);
  return sealed;
}

Result<std::string> vault_decrypt(const SecretKey& key, std::span<const std::uint8_t> sealed) {
  // A blob of 24 to 39 bytes passes this check but fails the next one with the wrong-PIN message.
  if (sealed.size() < kNonceBytes) return fail("corrupt vault blob");
  const auto body = sealed.subspan(kNonceBytes);
  if (body.size() < kTagBytes || !sodium_ready()) return fail("decryption failed — wrong PIN?");
  // For a 53-byte blob the body is 29 bytes, so the buffer is 13 bytes.
  WipedBytes plain(body.size() - kTagBytes);
  unsigned long long written = 0;
  // The first 24 bytes are the nonce and the body is ciphertext plus tag. A wrong key or an
  // altered byte fails authentication, and then nothing from plain is used.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.bytes.data(), &written, nullptr, body.data(), body.size(),
                                                 nullptr, 0, sealed.data(), key.data()) != 0)
    return fail("decryption failed — wrong PIN?");
  const std::string_view text(reinterpret_cast<const char*>(plain.bytes.data()), written);
  // Bytes that are not UTF-8 are refused. On every return, WipedBytes zeroes the buffer, including
  // after the string copy is made.
  if (!is_valid_utf8(text)) return fail("invalid utf8 in vault");
  return std::string(text);
}

bool opens_to_marker(const SecretKey& key, std::span<const std::uint8_t> sealed_marker) {
  auto opened = vault_decrypt(key, sealed_marker);
  // The length is checked first because sodium_memcmp compares a fixed length.
  if (!opened || opened->size() != kVerifierMarker.size()) return false;
  const bool same = sodium_memcmp(opened->data(), kVerifierMarker.data(), kVerifierMarker.size()) == 0;
  // The opened std::string would otherwise release the marker bytes unwiped.
  sodium_memzero(opened->data(), opened->size());
  return same;
}

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    // The high nibble comes first: 0xA7 gives "a" then "7".
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

Result<std::vector<std::uint8_t>> hex_decode(std::string_view hex) {
  // Odd lengths fail before any decoding. An empty string decodes to no bytes.
  if (hex.size() % 2 != 0) return fail("bad hex");
  std::vector<std::uint8_t> out(hex.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = hex_digit(hex[2 * i]);
    const int lo = hex_digit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return fail("bad hex");
    // For example, "A7" gives 10 << 4 | 7 = 0xA7.
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return out;
}

}  // namespace zorv::vault
