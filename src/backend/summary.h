#pragma once
// A short Markdown summary of the user's API, written by the deployment's default provider from the
// collection or specification the user pasted.
#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/deployment.h"
#include "platform/runtime.h"
#include "store/state.h"

namespace zorv::backend {

// Texts longer than this many bytes are cut to this many characters.
inline constexpr std::size_t kSpecLimit = 14'000;

// The specification as it is sent: a JSON document laid out one member per line, every credential
// the secret scanner finds masked (vault placeholders kept), then cut.
std::string spec_for_summary(std::string_view spec);

struct SummaryProvider {
  std::string base_url;  // without the request path
  std::string api_key;
  std::chrono::milliseconds timeout{60'000};
};

// The `content` of the first choice, or "" when the reply has none. Errors display as the command's
// plain texts: "AI request failed: …" (Cancelled and TimedOut for a cancel and a time-out),
// "AI error: 401 Unauthorized", "error decoding response body".
Result<std::string> summarize_backend(const SummaryProvider& provider, std::string_view spec,
                                      const platform::CancelFlag& cancel);

// The same with the deployment's default provider and its key (`resolve_api_key`).
Result<std::string> backend_summarize(AppState& state, const Deployment& deployment, std::string_view spec,
                                      const platform::CancelFlag& cancel);

}  // namespace zorv::backend
