// A long reply streamed as 16-byte text deltas, one OpenAI-style SSE event each, through SSE
// decoding, JSON payload parsing and markup detection (ReplyAccumulator). References in the same run:
// the same pipeline with every payload parsed into a full JSON document, and the naive pipeline that
// also recomputes the visible prefix over the whole reply for every delta.
//
// Figures: bytes_per_second counts reply text; time per MB is 1 / that rate. "wire_MB/s" counts
// the SSE bytes read.
//
// The worker's whole model call (BM_ModelCallToCountingSink): a reply in 4-byte deltas, as real
// providers send them, from the loopback provider through stream_completion and its events into a
// sink that counts what it is handed. Beside it in the same run: the same stream alone, read and
// decoded without events (BM_ModelCallStreamAlone), and the price of a listener that wants the whole
// text after every piece (BM_ModelCallToWholeTextListener, what the page and the tests' recorder pay).
#include <benchmark/benchmark.h>

#include "platform/http.h"
#include "model/client.h"
#include "support/fake_provider.h"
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
    shown = 0;
    zorv::model::EventReader reader(zorv::model::Dialect::OpenAi);
    zorv::worker::ReplyAccumulator acc({nullptr, [&](std::string_view piece) { shown += piece.size(); }});
    for (const auto& e : events)
      benchmark::DoNotOptimize(reader.feed(e, [&](const zorv::model::StreamDelta& d) { acc.add(d); }));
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
    zorv::model::SseReader sse;
    std::string text;
    std::size_t shown = 0;
    for (const auto& e : events) {
      sse.feed(e, [&](std::string_view payload) {
        const Json j = Json::parse(payload.begin(), payload.end(), nullptr, false);
        const auto d = zorv::model::extract_stream_delta(true, j);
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
    zorv::model::SseReader sse;
    zorv::worker::VisiblePrefixTracker tracker;
    std::string text;
    std::size_t shown = 0;
    for (const auto& e : events) {
      sse.feed(e, [&](std::string_view payload) {
        const Json j = Json::parse(payload.begin(), payload.end(), nullptr, false);
        if (zorv::model::stream_error_message(j)) return;
        const auto d = zorv::model::extract_stream_delta(true, j);
        if (!d.text) return;
        text += *d.text;
        shown = tracker.update(text);
      });
    }
    benchmark::DoNotOptimize(shown);
  }
  report(state, reply.size(), wire_size(events));
}

// ---- the worker's model call, end to end ----

constexpr std::size_t kRealDelta = 4;

// The reply's SSE events in 4-byte deltas, packed into 64 KB writes.
zorv::testing::FakeReply delta_reply(std::size_t size) {
  const std::string reply = make_reply(size, false);
  zorv::testing::FakeReply r;
  std::string chunk;
  for (std::size_t i = 0; i < reply.size(); i += kRealDelta) {
    chunk += zorv::testing::openai_text(reply.substr(i, kRealDelta));
    if (chunk.size() >= 65536) r.chunks.push_back(std::move(chunk)), chunk.clear();
  }
  chunk += zorv::testing::kSseDone;
  r.chunks.push_back(std::move(chunk));
  return r;
}

// Counts what it is handed; a streamed piece costs it nothing beyond the piece.
class CountingSink final : public zorv::platform::EventSink {
 public:
  void emit(std::string_view, const Json& payload) override { bytes += payload.size(); ++events; }
  void append(std::string_view, const Json&, const zorv::platform::TextPiece& p) override {
    bytes += p.piece.size();
    ++events;
  }
  void end_stream(std::string_view) override {}
  std::size_t bytes = 0, events = 0;
};

// Rebuilds the whole text for every piece, as a listener of whole texts needs.
class WholeTextSink final : public zorv::platform::EventSink {
 public:
  void emit(std::string_view, const Json& payload) override { bytes += payload["content"].get_ref<const std::string&>().size(); }
  std::size_t bytes = 0;
};

const Json kConversation = Json::array({Json{{"role", "system"}, {"content", "S"}}, Json{{"role", "user"}, {"content", "u"}}});

template <class Sink>
void model_call(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const auto reply = delta_reply(size);
  zorv::testing::FakeProvider fake;
  zorv::platform::HttpClient client;
  const zorv::worker::WorkerConfig config{"k", fake.base_url(), "m", "off"};
  for (auto _ : state) {
    state.PauseTiming();
    fake.push(reply);
    Sink sink;
    std::uint64_t ids = 0;
    zorv::worker::ModelCallTask task{sink, "t", ids, zorv::platform::new_cancel_flag()};
    state.ResumeTiming();
    auto r = zorv::worker::stream_completion(client, config, kConversation, task);
    if (!r || r->size() != size) state.SkipWithError("the reply did not come back whole");
    benchmark::DoNotOptimize(sink.bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_ModelCallToCountingSink(benchmark::State& state) { model_call<CountingSink>(state); }
void BM_ModelCallToWholeTextListener(benchmark::State& state) { model_call<WholeTextSink>(state); }

// The reference: the same request and stream, read and decoded by the same client and reader, with
// no events at all.
void BM_ModelCallStreamAlone(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const auto reply = delta_reply(size);
  zorv::testing::FakeProvider fake;
  zorv::platform::HttpClient client;
  const zorv::worker::WorkerConfig config{"k", fake.base_url(), "m", "off"};
  for (auto _ : state) {
    state.PauseTiming();
    fake.push(reply);
    state.ResumeTiming();
    auto stream = client.open(zorv::worker::build_completion_request(config, kConversation));
    if (!stream) {
      state.SkipWithError("request failed");
      break;
    }
    zorv::model::EventReader reader(zorv::model::Dialect::OpenAi);
    zorv::worker::ReplyAccumulator acc({});
    for (;;) {
      auto chunk = stream->next_chunk();
      if (!chunk || !*chunk) break;
      benchmark::DoNotOptimize(reader.feed(**chunk, [&](const zorv::model::StreamDelta& d) { acc.add(d); }));
    }
    if (acc.reply().size() != size) state.SkipWithError("the reply did not come back whole");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

}  // namespace

BENCHMARK(BM_ModelCallToCountingSink)
    ->ArgName("bytes")
    ->Arg(256 << 10)
    ->Arg(512 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ModelCallStreamAlone)
    ->ArgName("bytes")
    ->Arg(256 << 10)
    ->Arg(512 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Quadratic by nature (every piece copies the whole text): kept to small sizes.
BENCHMARK(BM_ModelCallToWholeTextListener)
    ->ArgName("bytes")
    ->Arg(32 << 10)
    ->Arg(64 << 10)
    ->Arg(128 << 10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
