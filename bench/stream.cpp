// A long reply streamed as 16-byte text deltas, one OpenAI-style SSE event each, through SSE
// decoding, JSON payload parsing and markup detection (ReplyAccumulator). References in the same run:
// the same pipeline with every payload parsed into a full JSON document, and the naive pipeline that
// also recomputes the visible prefix over the whole reply for every delta.
//
// Figures: bytes_per_second counts reply text; time per MB is 1 / that rate. "wire_MB/s" counts
// the SSE bytes read.
#include <benchmark/benchmark.h>

#include "worker/parser.h"
#include "worker/provider.h"

namespace {

using zorv::Json;

constexpr std::size_t kDelta = 16;

std::string make_reply(std::size_t size, bool tool_call_at_end) {
  static const std::string prose =
      "The widget keeps a List<String> of names and a Map<String, int> of counts; when the user taps the "
      "button the state changes and the build method runs again, so a < b comparisons stay cheap.\n";
  const std::string call = "\n<write_to_file>\n<path>lib/main.dart</path>\n<content>\nvoid main() {}\n</content>\n</write_to_file>";
  std::string out;
  while (out.size() < size) out += prose;
  out.resize(tool_call_at_end ? size - call.size() : size);
  if (tool_call_at_end) out += call;
  return out;
}

std::vector<std::string> make_events(const std::string& reply) {
  std::vector<std::string> events;
  for (std::size_t i = 0; i < reply.size(); i += kDelta) {
    Json delta = Json::object();
    delta["content"] = reply.substr(i, kDelta);
    Json choice = Json::object();
    choice["index"] = 0;
    choice["delta"] = std::move(delta);
    Json chunk = Json::object();
    chunk["choices"] = Json::array({std::move(choice)});
    events.push_back("data: " + chunk.dump() + "\n\n");
  }
  return events;
}

std::size_t wire_size(const std::vector<std::string>& events) {
  std::size_t n = 0;
  for (const auto& e : events) n += e.size();
  return n;
}

void report(benchmark::State& state, std::size_t reply_bytes, std::size_t wire_bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply_bytes));
  state.counters["wire_MB/s"] = benchmark::Counter(static_cast<double>(state.iterations() * wire_bytes) / 1e6,
                                                   benchmark::Counter::kIsRate);
}

void BM_Stream(benchmark::State& state) {
  const std::string reply = make_reply(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  const auto events = make_events(reply);
  std::size_t shown = 0;
  for (auto _ : state) {
    zorv::worker::ReplyAccumulator acc(true, {nullptr, [&](std::string_view v) { shown = v.size(); }});
    for (const auto& e : events) benchmark::DoNotOptimize(acc.feed(e));
    benchmark::DoNotOptimize(acc.reply().size());
  }
  if (shown == 0) state.SkipWithError("nothing shown");
  report(state, reply.size(), wire_size(events));
}

// The reference: SSE lines, JSON parsing and the whole-text rule after every delta.
void BM_StreamNaive(benchmark::State& state) {
  const std::string reply = make_reply(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  const auto events = make_events(reply);
  for (auto _ : state) {
    zorv::worker::SseReader sse;
    std::string text;
    std::size_t shown = 0;
    for (const auto& e : events) {
      sse.feed(e, [&](std::string_view payload) {
        const Json j = Json::parse(payload.begin(), payload.end(), nullptr, false);
        const auto d = zorv::worker::extract_stream_delta(true, j);
        if (!d.text) return;
        text += *d.text;
        shown = std::max(shown, zorv::worker::find_tool_markup_start(text));
      });
    }
    benchmark::DoNotOptimize(shown);
  }
  report(state, reply.size(), wire_size(events));
}

// The same linear pipeline with each payload parsed into a full document by the JSON library.
void BM_StreamDocumentParse(benchmark::State& state) {
  const std::string reply = make_reply(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  const auto events = make_events(reply);
  for (auto _ : state) {
    zorv::worker::SseReader sse;
    zorv::worker::VisiblePrefixTracker tracker;
    std::string text;
    std::size_t shown = 0;
    for (const auto& e : events) {
      sse.feed(e, [&](std::string_view payload) {
        const Json j = Json::parse(payload.begin(), payload.end(), nullptr, false);
        if (zorv::worker::stream_error_message(j)) return;
        const auto d = zorv::worker::extract_stream_delta(true, j);
        if (!d.text) return;
        text += *d.text;
        shown = tracker.update(text);
      });
    }
    benchmark::DoNotOptimize(shown);
  }
  report(state, reply.size(), wire_size(events));
}

}  // namespace

BENCHMARK(BM_Stream)
    ->ArgNames({"bytes", "tool_call"})
    ->ArgsProduct({{256 << 10, 512 << 10, 1 << 20}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamDocumentParse)
    ->ArgNames({"bytes", "tool_call"})
    ->ArgsProduct({{256 << 10, 512 << 10, 1 << 20}, {0}})
    ->Unit(benchmark::kMillisecond);
// Quadratic: kept to sizes that finish in seconds.
BENCHMARK(BM_StreamNaive)
    ->ArgNames({"bytes", "tool_call"})
    ->ArgsProduct({{64 << 10, 128 << 10, 256 << 10}, {0}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
