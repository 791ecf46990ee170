#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

namespace zorv::vault {

// The vault key while unlocked; nothing while locked.
struct VaultState {
  std::mutex mutex;
  std::optional<std::array<std::uint8_t, 32>> key;

  bool is_unlocked() {
    std::lock_guard l(mutex);
    return key.has_value();
  }
};

}  // namespace zorv::vault
