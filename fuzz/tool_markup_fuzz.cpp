// The tool-call markup of a model reply: the parser's segments keep their shape, and the streaming
// tracker, fed the reply in random pieces, gives at every step what the whole-text rule gives.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <variant>

#include "base/utf8.h"
#include "fuzz_check.h"
#include "worker/parser.h"

using namespace zorv;
using namespace zorv::worker;
using zorv::fuzz::check;
using zorv::fuzz::shown;

namespace {

bool known(auto names, std::string_view name) { return std::find(names.begin(), names.end(), name) != names.end(); }

void check_segments(std::string_view reply) {
  for (const ReplySegment& seg : parse_tool_calls(reply)) {
    if (const auto* text = std::get_if<std::string>(&seg)) {
      check(!text->empty() && trim_white_space(*text) == *text, "prose segments are trimmed and never empty",
            shown(*text));
      continue;
    }
    const ToolCall& call = std::get<ToolCall>(seg);
    check(known(kToolNames, call.name), "a call names a known tool", shown(call.name));
    for (const auto& [name, value] : call.params) check(known(kParamNames, name), "parameters are known", name);
    for (const auto& name : call.unclosed) check(call.params.contains(name), "an unclosed parameter is present", name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto seed = in.ConsumeIntegral<std::uint32_t>();
  // Replies are decoded text: a streamed reply reaches the parser as valid UTF-8.
  const std::string reply = decode_utf8_lossy(in.ConsumeRemainingBytesAsString());
  check_segments(reply);

  const std::size_t whole = find_tool_markup_start(reply);
  check(whole <= reply.size() && floor_char_boundary(reply, whole) == whole,
        "the visible length ends on a character boundary", shown(reply));

  // Deltas of 1 to 16 bytes drawn from the seed, each ending on a character boundary as a stream's do.
  VisiblePrefixTracker tracker;
  std::uint32_t state = seed | 1;
  std::size_t end = 0;
  while (end < reply.size()) {
    state = state * 1103515245u + 12345u;
    end = std::min(reply.size(), end + 1 + (state >> 16) % 16);
    while (floor_char_boundary(reply, end) != end) ++end;
    const std::string_view prefix = std::string_view(reply).substr(0, end);
    const std::size_t tracked = tracker.update(prefix);
    const std::size_t rule = find_tool_markup_start(prefix);
    check(tracked == rule, "the tracker equals the whole-text rule",
          "prefix: " + shown(prefix) + "\ntracker: " + std::to_string(tracked) + " rule: " + std::to_string(rule));
  }
  return 0;
}
