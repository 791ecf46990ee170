/*
 * Turns text into float vectors. embedding_config gathers the key, base URL and model from
 * settings. embed_text_detailed asks the remote endpoint when the config warrants it, and falls
 * back to a locally hashed bag of word pieces whenever no vector comes back. Vectors are stored as
 * four little-endian bytes per float and compared by plain dot product.
 */
#include "memory/embeddings.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/utf8.h"
#include "platform/unicode.h"
#include "store/settings.h"

namespace zorv::memory {

namespace {

// Absent and blank settings both come back as an empty optional; only a failed read is an error.
Result<std::optional<std::string>> non_blank(AppState& state, std::string_view key) {
  auto v = get_setting(state, key);
  if (!v) return fail(v.error());
  if (!*v || is_blank(**v)) return std::optional<std::string>{};
  return *v;
}

bool asks_remote(const EmbedConfig& c) {
  return !is_blank(c.api_key) || c.base_url.find("localhost") != std::string::npos ||
         c.base_url.find("127.0.0.1") != std::string::npos;
}

std::string embeddings_url(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base) + "/embeddings";
}

// The numbers of data[0].embedding, in order; anything else in it is skipped.
Vector vector_from_reply(const Json& reply) {
  if (!reply.is_object()) return {};
  auto data = reply.find("data");
  if (data == reply.end() || !data->is_array() || data->empty() || !(*data)[0].is_object()) return {};
  auto emb = (*data)[0].find("embedding");
  if (emb == (*data)[0].end() || !emb->is_array()) return {};
  Vector v;
  v.reserve(emb->size());
  // Non-numeric entries are skipped, so the vector can come out shorter; an empty one makes the
  // caller fall back to the local vector.
  for (const auto& x : *emb)
    if (x.is_number()) v.push_back(static_cast<float>(x.get<double>()));
  return v;
}

void add_token(std::string_view token, std::array<float, kLocalDimensions>& buckets) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const unsigned char b : token) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  // Bit 0x80 picks the sign and the remainder by 384 picks the bucket: a hash of 1000 (binary
  // 1111101000) adds -1 to bucket 232.
  const float sign = (h & 0x80u) ? -1.0f : 1.0f;
  buckets[h % kLocalDimensions] += sign;
}

}  // namespace

Result<EmbedConfig> embedding_config(AppState& state, const Deployment& deployment) {
  // All four settings are read before any default is applied, so any failed read fails the whole
  // config.
  auto key = non_blank(state, "ai.api_key");
  if (!key) return fail(key.error());
  auto base = non_blank(state, "ai.base_url");
  if (!base) return fail(base.error());
  auto embed = non_blank(state, "ai.model.embed");
  if (!embed) return fail(embed.error());
  auto legacy = non_blank(state, "ai.embed_model");
  if (!legacy) return fail(legacy.error());
  EmbedConfig c;
  c.base_url = *base ? **base : deployment.default_provider_base_url;
  c.api_key = *key ? **key : fallback_key_for(state, deployment, c.base_url);
  c.model = *embed ? **embed : *legacy ? **legacy : std::string(kDefaultEmbedModel);
  return c;
}

Embedding embed_text_detailed(platform::HttpClient& client, const EmbedConfig& config, std::string_view text,
                              const platform::CancelFlag& cancel, const EmbedLimits& limits) {
  Embedding out;
  if (asks_remote(config)) {
    platform::HttpRequest req;
    req.method = "POST";
    req.url = embeddings_url(config.base_url);
    req.headers.push_back({"Authorization", "Bearer " + config.api_key});
    req.connect_timeout = limits.connect;
    req.timeout = limits.total;
    Json body = Json::object();
    body["model"] = config.model;
    body["input"] = text;
    platform::set_json_body(req, body);
    req.max_body = limits.max_body;
    if (auto reply = client.send(req, cancel)) {
      // The status is kept whenever the endpoint answered, even when its reply yields no vector
      // and the local one is returned, so callers can see what it said.
      out.status = reply->status;
      if (out.status >= 200 && out.status <= 299) {
        // Parsing without exceptions marks bad JSON as discarded instead of throwing.
        Json parsed = Json::parse(reply->body, nullptr, false);
        if (!parsed.is_discarded()) out.vector = vector_from_reply(parsed);
      }
    }
    if (!out.vector.empty()) {
      out.remote = true;
      return out;
    }
  }
  out.vector = local_embedding(text);
  return out;
}

Vector embed_text(platform::HttpClient& client, const EmbedConfig& config, std::string_view text,
                  const platform::CancelFlag& cancel, const EmbedLimits& limits) {
  return embed_text_detailed(client, config, text, cancel, limits).vector;
}

Vector local_embedding(std::string_view text) {
  std::array<float, kLocalDimensions> buckets{};
  const std::string lower = platform::to_lower(text);
  std::size_t start = 0;
  for (std::size_t i = 0; i < lower.size();) {
    const std::size_t at = i;
    const char32_t c = platform::next_char(lower, i);
    // Letters, digits and underscores extend the current piece; any other character ends it, and
    // the piece counts only at 3 bytes or more: "my_db is ok" keeps only "my_db".
    if (c == '_' || platform::is_alphabetic(c) || platform::is_numeric(c)) continue;
    if (at - start >= 3) add_token(std::string_view(lower).substr(start, at - start), buckets);
    start = i;
  }
  // The last piece has no character after it to end it, so it is added here.
  if (lower.size() - start >= 3) add_token(std::string_view(lower).substr(start), buckets);

  float sum = 0.0f;
  for (const float b : buckets) sum += b * b;
  // Text with no kept piece stays all zeros instead of being divided by zero.
  if (sum > 0.0f) {
    const float norm = std::sqrt(sum);
    for (float& b : buckets) b /= norm;
  }
  return Vector(buckets.begin(), buckets.end());
}

std::string encode_embedding(std::span<const float> v) {
  std::string out(v.size() * 4, '\0');
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Bytes are written low first whatever the host's byte order, so stored blobs read the same on
    // every machine.
    const auto bits = std::bit_cast<std::uint32_t>(v[i]);
    for (int k = 0; k < 4; ++k) out[i * 4 + k] = static_cast<char>((bits >> (8 * k)) & 0xFF);
  }
  return out;
}

Vector decode_embedding(std::string_view bytes) {
  Vector v(bytes.size() / 4);
  for (std::size_t i = 0; i < v.size(); ++i) {
    std::uint32_t bits = 0;
    for (int k = 0; k < 4; ++k) bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i * 4 + k])) << (8 * k);
    v[i] = std::bit_cast<float>(bits);
  }
  return v;
}

float dot_product(std::span<const float> a, std::span<const float> b) {
  if (a.size() != b.size()) return -1.0f;
  float sum = 0.0f;
  for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
  return sum;
}

}  // namespace zorv::memory
