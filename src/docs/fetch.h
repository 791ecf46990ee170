#pragma once
// A pinned version's documentation from its registry, cut into chunks at Markdown headings.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "docs/pins.h"
#include "platform/http.h"

namespace zorv::docs {

struct DocChunk {
  std::string heading;
  std::string text;
  std::string source_url;
  bool operator==(const DocChunk&) const = default;
};

inline constexpr std::size_t kChunkCutBytes = 1500;
inline constexpr std::size_t kChunkMinBytes = 80;
inline constexpr std::size_t kChunksPerPackage = 12;

// Sections at "# ", "## " and "### " headings titled "{name} — {title}" (text before the first heading
// under the bare name), bodies cut after the line that brings them to 1500 bytes, sections under 80
// trimmed bytes skipped, at most 12 chunks.
std::vector<DocChunk> chunk_markdown(std::string_view name, std::string_view text, std::string_view source_url);

// Registry base addresses (no trailing slash); a blank base means that ecosystem is not fetched.
struct Registries {
  std::string pub_base;
  std::string npm_base;
  std::string npm_site_base;
};

// How a registry request is made: no credential, so redirects are followed (at most 5, http and https
// only); bounded in time and size.
struct FetchLimits {
  std::chrono::milliseconds connect{10'000};
  std::chrono::milliseconds total{60'000};
  std::size_t max_body = 64u << 20;
};

// The request path segment of a name: a scoped npm name as "@scope%2Fname".
std::string registry_path_name(std::string_view name);

// One request each; no chunks on any failure (transport, status, not JSON, wrong shape, too large).
// `unanswered`, when given, says whether the registry gave no answer at all: no connection, or no
// response head before the connection ended or the time ran out.
std::vector<DocChunk> fetch_pub_docs(platform::HttpClient& client, const Registries& registries,
                                     const PinnedPackage& package, const FetchLimits& limits = {},
                                     const platform::CancelFlag& cancel = nullptr, bool* unanswered = nullptr);
std::vector<DocChunk> fetch_npm_docs(platform::HttpClient& client, const Registries& registries,
                                     const PinnedPackage& package, const FetchLimits& limits = {},
                                     const platform::CancelFlag& cancel = nullptr, bool* unanswered = nullptr);

// The top-level "description" and "readme" strings of an npm packument, read without building a tree of
// the document (a packument's "versions" can run to many megabytes). None exactly when the JSON library
// refuses the text.
struct Packument {
  std::string description;
  std::string readme;
};
std::optional<Packument> read_packument(std::string_view body);

}  // namespace zorv::docs
