// The function-calling agent's own cost per iteration: a scripted 15-iteration task whose every
// reply reads a 100 KB file (the conversation grows by 12 KB per call), beside bare round trips of
// the very same requests to the same loopback provider, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "agent/loop.h"
#include "platform/events.h"
#include "platform/http.h"
#include "support/fake_provider.h"
#include "support/temp_dir.h"

namespace {

using namespace zorv;
using Clock = std::chrono::steady_clock;

constexpr int kIterations = agent::kMaxIterations;

const testing::TempDir& project() {
  static const auto dir = [] {
    auto d = std::make_unique<testing::TempDir>();
    std::string text;
    for (int line = 0; text.size() < 100 * 1024; ++line) text += "line " + std::to_string(line) + ": caf\xC3\xA9 au lait\n";
    testing::write_file(*d / "big.txt", text.substr(0, 100 * 1024 - 1) + "\n");
    return d;
  }();
  return *dir;
}

void script(testing::FakeProvider& fake) {
  for (int i = 0; i < kIterations; ++i)
    fake.push(testing::openai_completion("", {{"call_" + std::to_string(i), "read_file", R"({"path":"big.txt"})"}}));
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The requests alone: the same URL, headers and bodies, each reply read whole and parsed.
double bare_round_trips(testing::FakeProvider& fake, const std::vector<std::string>& bodies) {
  script(fake);
  platform::HttpClient client;
  const auto start = Clock::now();
  for (const auto& body : bodies) {
    platform::HttpRequest req;
    req.method = "POST";
    req.url = fake.base_url() + "/chat/completions";
    req.headers = {{"Authorization", "Bearer sk-bench"}, {"content-type", "application/json"}};
    req.body = body;
    auto r = client.send(req);
    if (!r || r->status != 200) return -1;
    benchmark::DoNotOptimize(Json::parse(r->body));
  }
  return seconds_since(start);
}

// Time per agent iteration (manual time), with the bare round trips of the same requests measured
// right after each task: own_us is the agent's time per iteration beyond them.
void BM_AgentIteration(benchmark::State& state) {
  platform::NullEventSink sink;
  double agent_total = 0, bare_total = 0;
  std::size_t last_body = 0;
  for (auto _ : state) {
    testing::FakeProvider fake;  // fresh each round: the fake keeps every request it received
    script(fake);
    const agent::AgentTaskInputs in{"sk-bench", fake.base_url(), "deepseek-chat", project().path().string(), "read it"};
    const auto start = Clock::now();
    const auto outcome = agent::agent_loop(sink, "bench", platform::new_cancel_flag(), in);
    const double agent_secs = seconds_since(start);
    state.SetIterationTime(agent_secs / kIterations);
    if (outcome || fake.requests().size() != kIterations) {
      state.SkipWithError("the task did not run its fifteen iterations");
      break;
    }
    std::vector<std::string> bodies;
    for (const auto& r : fake.requests()) bodies.push_back(r.body);
    last_body = bodies.back().size();
    testing::FakeProvider reference;
    const double bare_secs = bare_round_trips(reference, bodies);
    if (bare_secs < 0) {
      state.SkipWithError("a bare round trip failed");
      break;
    }
    agent_total += agent_secs;
    bare_total += bare_secs;
  }
  const double rounds = static_cast<double>(state.iterations()) * kIterations;
  state.counters["agent_us"] = agent_total / rounds * 1e6;
  state.counters["bare_us"] = bare_total / rounds * 1e6;
  state.counters["own_us"] = (agent_total - bare_total) / rounds * 1e6;
  state.counters["last_body_KB"] = static_cast<double>(last_body) / 1024;
}
BENCHMARK(BM_AgentIteration)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The reference alone: one bare round trip of the agent's requests, per request.
void BM_Reference_BareRoundTrip(benchmark::State& state) {
  static const std::vector<std::string> bodies = [] {
    testing::FakeProvider fake;
    script(fake);
    platform::NullEventSink sink;
    const agent::AgentTaskInputs in{"sk-bench", fake.base_url(), "deepseek-chat", project().path().string(), "read it"};
    (void)agent::agent_loop(sink, "bench", platform::new_cancel_flag(), in);
    std::vector<std::string> out;
    for (const auto& r : fake.requests()) out.push_back(r.body);
    return out;
  }();
  for (auto _ : state) {
    testing::FakeProvider fake;
    const double secs = bare_round_trips(fake, bodies);
    if (secs < 0) {
      state.SkipWithError("a bare round trip failed");
      break;
    }
    state.SetIterationTime(secs / kIterations);
  }
}
BENCHMARK(BM_Reference_BareRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Serialising the request alone as the conversation grows: the body of the last request, built
// incrementally, beside dumping the same messages as one document each time.
void BM_RequestBody(benchmark::State& state) {
  const std::string chunk(12000, 'x');
  agent::Conversation conversation;
  Json messages = Json::array();
  auto add = [&](Json m) {
    conversation.append(m);
    messages.push_back(std::move(m));
  };
  add({{"role", "system"}, {"content", agent::agent_system_prompt("/p")}});
  add({{"role", "user"}, {"content", "read it"}});
  for (int i = 0; i < kIterations; ++i) {
    add({{"role", "assistant"}, {"content", ""}, {"tool_calls", Json::array()}});
    add({{"role", "tool"}, {"tool_call_id", "c"}, {"content", chunk}});
  }
  const bool whole_document = state.range(0) == 1;
  for (auto _ : state) {
    if (whole_document) {
      Json body = Json::object();
      body["model"] = "m";
      body["messages"] = messages;
      body["tools"] = agent::agent_tool_schemas();
      body["tool_choice"] = "auto";
      benchmark::DoNotOptimize(body.dump());
    } else {
      benchmark::DoNotOptimize(conversation.request_body("m"));
    }
  }
}
BENCHMARK(BM_RequestBody)->ArgName("whole_document")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
