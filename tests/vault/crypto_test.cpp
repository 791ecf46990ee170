// Key derivation and sealing, pinned by known answers and checked against the reference argon2 tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "vault/crypto.h"

namespace zorv::vault {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

std::string key_hex(const SecretKey& key) { return hex_encode({key.data(), SecretKey::kSize}); }

TEST(VaultCrypto, KeyDerivationKnownAnswer) {
  // A 16-character ASCII salt, the only salt length derive_vault_key accepts.
  auto key = derive_vault_key("1234", bytes_of("0123456789abcdef"));
  ASSERT_TRUE(key) << key.error().text;
  // The library counts memory in bytes: given as 19456 "bytes" it would give e7e50e13….
  EXPECT_EQ(key_hex(*key), "04b4192ae9efb1712fd2b7e8bd67909763a235a7c45a3982b2f6cd59b6ae2f3d");
}

// A missing tool fails the test instead of letting it pass without the cross-check.
TEST(VaultCrypto, KeyDerivationMatchesTheReferenceTool) {
  const auto tool = platform::find_in_path("argon2");
  ASSERT_TRUE(tool) << "the reference argon2 tool is missing: run scripts/setup";
  struct Case {
    std::string passphrase;
    std::string salt;
  };
  // The cases keep blanks around the passphrase, raw control bytes in the salt and non-ASCII UTF-8
  // in the passphrase, so a match shows both reach Argon2id byte for byte, untrimmed.
  const std::vector<Case> cases = {
      {"  1234 ", "fedcba9876543210"},
      {"correct horse battery staple", "\x01\x02\x03\x04salt-bytes!!"},
      {"pässwörd ✓", "0000000000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.passphrase);
    platform::ProcessSpec spec;
    // The tool reads the password from standard input; -r prints the raw hash as hex.
    spec.argv = {tool->string(), c.salt, "-id", "-t", "2", "-k", "19456", "-p", "1", "-l", "32", "-r"};
    spec.stdin_mode = platform::StdinMode::Data;
    spec.stdin_data = c.passphrase;
    auto out = platform::run_process(spec);
    ASSERT_TRUE(out && out->status.success());
    auto key = derive_vault_key(c.passphrase, bytes_of(c.salt));
    ASSERT_TRUE(key);
    // The tool ends its hex line with a newline.
    EXPECT_EQ(key_hex(*key) + "\n", out->stdout_text);
  }
}

TEST(VaultCrypto, ASaltThatIsNot16BytesIsAKeyDerivationFailure) {
  // Empty and lengths on both sides of 16 all fail with a message-kind error, not a crash or a
  // short key.
  for (const std::size_t n : {0, 8, 15, 17}) {
    SCOPED_TRACE(n);
    auto key = derive_vault_key("1234", std::vector<std::uint8_t>(n, 7));
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().kind, AppError::Kind::Message);
    EXPECT_TRUE(key.error().text.starts_with("key derivation failed: ")) << key.error().text;
  }
}

TEST(VaultCrypto, SealedValuesOpenOnlyWhole) {
  auto key = derive_vault_key("1234", bytes_of("0123456789abcdef"));
  auto other = derive_vault_key("12345", bytes_of("0123456789abcdef"));
  ASSERT_TRUE(key && other);
  const std::string value = "tok-7f3a9c ✓";
  auto sealed = vault_encrypt(*key, value);
  ASSERT_TRUE(sealed);
  // Sealed layout is nonce, then ciphertext exactly as long as the plaintext, then tag.
  EXPECT_EQ(sealed->size(), kNonceBytes + value.size() + kTagBytes);
  EXPECT_EQ(vault_decrypt(*key, *sealed), value);

  auto flipped = *sealed;
  // Flips one bit in the second ciphertext byte, just past the nonce.
  flipped[kNonceBytes + 1] ^= 1;
  // Encryption takes any bytes; only opening checks that the plaintext is UTF-8.
  auto not_utf8 = vault_encrypt(*key, "\xff\xfe");
  ASSERT_TRUE(not_utf8);
  struct Case {
    std::string name;
    const SecretKey* key;
    std::vector<std::uint8_t> sealed;
    std::string error;
  };
  // A 23-byte blob cannot hold a nonce and is reported as corrupt, while 39 bytes holds a nonce
  // but too little for the tag and fails as a decryption, the same answer a wrong key gets.
  const std::vector<Case> cases = {
      {"other key", &*other, *sealed, "decryption failed — wrong PIN?"},
      {"flipped ciphertext bit", &*key, flipped, "decryption failed — wrong PIN?"},
      {"shorter than a nonce", &*key, std::vector<std::uint8_t>(sealed->begin(), sealed->begin() + 23), "corrupt vault blob"},
      {"nonce without a tag", &*key, std::vector<std::uint8_t>(sealed->begin(), sealed->begin() + 39),
       "decryption failed — wrong PIN?"},
      {"not UTF-8 inside", &*key, *not_utf8, "invalid utf8 in vault"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = vault_decrypt(*c.key, c.sealed);
    ASSERT_FALSE(opened);
    // Comparing whole AppError values checks the kind as well as the text.
    EXPECT_EQ(opened.error(), AppError::message(c.error));
  }
  // Only a value sealed under the same key whose plaintext is exactly kVerifierMarker counts; a
  // different string of the same 13-byte length does not.
  EXPECT_TRUE(opens_to_marker(*key, *vault_encrypt(*key, kVerifierMarker)));
  EXPECT_FALSE(opens_to_marker(*key, *vault_encrypt(*key, "zorv-vault-v2")));
  EXPECT_FALSE(opens_to_marker(*other, *vault_encrypt(*key, kVerifierMarker)));
}

TEST(VaultCrypto, HexIsLowerCaseOutAndEitherCaseIn) {
  const std::vector<std::uint8_t> bytes = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(hex_encode(bytes), "000fa5ff");
  // Decoding accepts upper, lower and mixed case.
  EXPECT_EQ(hex_decode("000FA5fF"), bytes);
  EXPECT_EQ(hex_decode(""), std::vector<std::uint8_t>{});
  // Odd lengths, non-hex digits, a leading blank and a 0x prefix are each rejected with the same
  // message.
  for (const std::string_view bad : {"0", "000", "0g", "g0", " 0", "0x"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(hex_decode(bad), std::unexpected(AppError::message("bad hex")));
  }
}

}  // namespace
}  // namespace zorv::vault
