// vault_unlock on a real database (two reads, the key derivation, opening the verifier, keeping the
// key) beside a bare crypto_pwhash with the same parameters. Goal: within 1.2 times the bare call.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <array>
#include <cstdlib>

#include "store/db.h"
#include "store/state.h"
#include "support/temp_dir.h"
#include "vault/crypto.h"
#include "vault/vault.h"

namespace {

void BM_VaultUnlock(benchmark::State& state) {
  zorv::testing::TempDir dir;
  auto db = zorv::open_database(dir / "zorv.db");
  if (!db) {
    state.SkipWithError("database");
    return;
  }
  zorv::AppState app(std::move(*db));
  zorv::vault::VaultState vault;
  if (!zorv::vault::vault_setup(app, vault, "correct horse")) {
    state.SkipWithError("set-up");
    return;
  }
  for (auto _ : state) {
    if (!zorv::vault::vault_unlock(app, vault, "correct horse")) state.SkipWithError("unlock");
  }
}
BENCHMARK(BM_VaultUnlock)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BarePwhash(benchmark::State& state) {
  if (sodium_init() < 0) {
    state.SkipWithError("sodium");
    return;
  }
  std::array<unsigned char, zorv::vault::kSaltBytes> salt{};
  randombytes_buf(salt.data(), salt.size());
  std::array<unsigned char, 32> key{};
  const std::string_view passphrase = "correct horse";
  for (auto _ : state) {
    if (crypto_pwhash(key.data(), key.size(), passphrase.data(), passphrase.size(), salt.data(),
                      zorv::vault::kKdfPasses, zorv::vault::kKdfMemoryBytes, crypto_pwhash_ALG_ARGON2ID13) != 0)
      state.SkipWithError("pwhash");
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_BarePwhash)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
