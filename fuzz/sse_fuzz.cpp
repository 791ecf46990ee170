// A server-sent-events body cut into random chunks: the reader hands out the payloads of the whole
// body's complete lines, decoded as one UTF-8 stream, and each payload reads as the JSON library reads it.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "base/utf8.h"
#include "stream_event_reference.h"
#include "model/sse.h"

using namespace zorv;

namespace {

// The payloads by the rules, from the whole body at once: lines end at LF, a last line without one is
// never read, each line is trimmed and must begin with "data:", "[DONE]" is skipped.
std::vector<std::string> payloads_by_rule(std::string_view body) {
  std::vector<std::string> out;
  const std::size_t last_lf = body.rfind('\n');
  if (last_lf == std::string_view::npos) return out;
  const std::string text = decode_utf8_lossy(body.substr(0, last_lf + 1));
  for (std::size_t pos = 0, lf; (lf = text.find('\n', pos)) != std::string::npos; pos = lf + 1) {
    const std::string_view line = trim_white_space(std::string_view(text).substr(pos, lf - pos));
    if (line.size() < 5 || !line.starts_with("data:")) continue;
    const std::string_view payload = trim_white_space(line.substr(5));
    if (payload.empty() || payload == "[DONE]") continue;
    out.emplace_back(payload);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<std::size_t> cuts;
  for (int i = in.ConsumeIntegralInRange(0, 8); i > 0; --i)
    cuts.push_back(in.ConsumeIntegralInRange<std::size_t>(1, 64));
  const std::string body = in.ConsumeRemainingBytesAsString();

  model::SseReader reader;
  std::vector<std::string> got;
  std::size_t at = 0;
  for (std::size_t i = 0; at < body.size(); ++i) {
    const std::size_t n = cuts.empty() ? body.size() : cuts[i % cuts.size()];
    const std::size_t len = std::min(n, body.size() - at);
    reader.feed(std::string_view(body).substr(at, len), [&](std::string_view p) { got.emplace_back(p); });
    at += len;
  }
  const std::vector<std::string> want = payloads_by_rule(body);
  if (got != want) {
    std::string detail = "body: " + fuzz::shown(body) + "\nreader:";
    for (const auto& p : got) detail += "\n  " + fuzz::shown(p);
    detail += "\nrule:";
    for (const auto& p : want) detail += "\n  " + fuzz::shown(p);
    fuzz::property_failed("chunked reading equals the rule on the whole body", detail);
  }

  for (const std::string& payload : got) fuzz::check_reads_as_library(payload);
  return 0;
}
