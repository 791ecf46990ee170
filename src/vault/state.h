#pragma once
// The vault key while the vault is unlocked. The key bytes live in guarded memory that is zeroed when
// freed: on lock, when another key replaces it, and when the application ends.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace zorv::vault {

// 32 bytes from sodium_malloc: guard pages around them, kept out of swap where the system allows it,
// and zeroed by sodium_free. Move-only; a moved-from key holds nothing.
class SecretKey {
 public:
  static constexpr std::size_t kSize = 32;

  // Nothing when the guarded allocation fails. The bytes start zeroed.
  static std::optional<SecretKey> allocate();

  SecretKey(SecretKey&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = nullptr; }
  SecretKey& operator=(SecretKey&& other) noexcept;
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  ~SecretKey();

  std::uint8_t* data() { return bytes_; }
  const std::uint8_t* data() const { return bytes_; }

 private:
  explicit SecretKey(std::uint8_t* bytes) : bytes_(bytes) {}
  std::uint8_t* bytes_ = nullptr;
};

// Locked when `key` is empty. Code that needs both this lock and the database lock takes this one first.
struct VaultState {
  std::mutex mutex;
  std::optional<SecretKey> key;

  bool is_unlocked() {
    std::lock_guard l(mutex);
    return key.has_value();
  }
};

}  // namespace zorv::vault
