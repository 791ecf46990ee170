#pragma once
// Texts as vectors of 32-bit floats, so memories and documentation chunks can be found by meaning: the
// provider's OpenAI-compatible embeddings endpoint when it answers, else a local hashed vector. Never
// fails. Vectors are stored as little-endian float blobs and compared by dot product.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/deployment.h"
#include "platform/http.h"
#include "platform/runtime.h"
#include "store/state.h"

namespace zorv::memory {

using Vector = std::vector<float>;

inline constexpr std::size_t kLocalDimensions = 384;
inline constexpr std::string_view kDefaultEmbedModel = "text-embedding-3-small";

// Holds the API key: never log it or put it in an event.
struct EmbedConfig {
  std::string api_key;
  std::string base_url;
  std::string model;
};

// From `ai.api_key` (else the fallback key, for the default provider's host only), `ai.base_url` (else
// the default provider), `ai.model.embed`, then `ai.embed_model` (else text-embedding-3-small); values
// untrimmed, blank ones absent. Fails only when a read fails (a poisoned lock).
Result<EmbedConfig> embedding_config(AppState& state, const Deployment& deployment);

// Bounds of one remote attempt; each ends in the local vector like any failure.
struct EmbedLimits {
  std::chrono::milliseconds connect{10'000};
  std::chrono::milliseconds total{30'000};
  std::size_t max_body = 16u << 20;
};

// The remote vector when the endpoint is asked (a key is set, or the base URL is on this machine) and
// answers one; the local vector otherwise. The client is the caller's, reused across calls; the cancel
// flag ends a wait within 100 ms.
Vector embed_text(platform::HttpClient& client, const EmbedConfig& config, std::string_view text,
                  const platform::CancelFlag& cancel = nullptr, const EmbedLimits& limits = {});

// Which attempt produced a vector, for callers that stop asking after an endpoint said it has none.
struct Embedding {
  Vector vector;
  bool remote = false;
  int status = 0;  // the endpoint's status when it answered, else 0
};
Embedding embed_text_detailed(platform::HttpClient& client, const EmbedConfig& config, std::string_view text,
                              const platform::CancelFlag& cancel = nullptr, const EmbedLimits& limits = {});

// 384 buckets of signed FNV-1a hashes of the text's lower-cased word pieces of 3 bytes or more,
// normalised to unit length (all zeros when no piece is kept). Bit for bit the same on every machine.
Vector local_embedding(std::string_view text);

std::string encode_embedding(std::span<const float> v);
// 1 to 3 trailing bytes are ignored.
Vector decode_embedding(std::string_view bytes);
// -1.0 when the lengths differ; else the sum over the indices in order, in 32-bit arithmetic.
float dot_product(std::span<const float> a, std::span<const float> b);

}  // namespace zorv::memory
