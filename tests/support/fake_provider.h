#pragma once
// A loopback stand-in for a model provider (and any other HTTP service a test talks to): it serves
// scripted replies in order and records every request it receives.
//
//   FakeProvider fake;                                   // listens on 127.0.0.1, a free port
//   fake.push(FakeReply::sse({openai_text("Hel"), openai_text("lo"), "data: [DONE]\n\n"}));
//   fake.push(FakeReply::json(401, {{"error", {{"message", "bad key"}}}}));
//   config.base_url = fake.base_url();                   // OpenAI-compatible kind
//   config.base_url = fake.anthropic_base_url();         // ".../api.anthropic.com": the Anthropic kind
//   ... run the code under test ...
//   fake.requests()[0].path, .header("authorization"), .body (raw bytes), .json()
//
// Every method and path is answered with the next scripted reply; once the script is used up the
// answer is 500 "fake provider: no scripted reply". A reply may delay its head, delay each chunk of
// its body, stall after its last chunk, or drop the connection in the middle of the body. Waits end
// early when the fake stops, so a test never waits for a stalled reply to run out.
//
// The same fake runs standalone as `fake-provider --port N --script FILE` (tools/fake_provider.cpp);
// the script is a JSON list of replies in the form read by fake_reply_from_json.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace zorv::testing {

struct FakeReply {
  int status = 200;
  std::string content_type = "text/event-stream";
  std::vector<std::pair<std::string, std::string>> headers;  // extra response headers
  // The body, each piece written and flushed on its own (chunked transfer); the piece boundaries are
  // where the client's reads may split the body.
  std::vector<std::string> chunks;
  std::chrono::milliseconds head_delay{0};   // before the status and headers go out
  std::chrono::milliseconds chunk_delay{0};  // before each piece of the body
  std::chrono::milliseconds stall{0};        // after the last piece, before the body ends
  bool drop = false;                         // close the connection after the pieces, body unfinished
  // Each piece of the body waits until the test lets one more through (FakeProvider::release), so a
  // test can look at what the client made of one piece before the next arrives.
  bool paced = false;

  // A 200 event stream made of these pieces.
  static FakeReply sse(std::vector<std::string> pieces);
  // A reply with a JSON body.
  static FakeReply json(int status, const Json& body);
  // A reply with a plain-text body.
  static FakeReply text(int status, std::string body);
};

// One SSE event "data: {payload}\n\n" of each provider kind.
std::string openai_text(std::string_view text);
std::string openai_reasoning(std::string_view reasoning);
std::string anthropic_text(std::string_view text);
std::string anthropic_thinking(std::string_view thinking);
inline constexpr std::string_view kSseDone = "data: [DONE]\n\n";

// A whole reply streamed as one event per text delta, ending with [DONE] (OpenAI) or message_stop
// (Anthropic).
FakeReply openai_stream(const std::vector<std::string>& deltas);
FakeReply anthropic_stream(const std::vector<std::string>& deltas);

// A tool call as the agent's model writes it: <name>, then each parameter as <key>value</key>.
std::string call(std::string_view name, const std::vector<std::pair<std::string, std::string>>& params = {});
// One OpenAI-style streamed reply holding the whole text.
FakeReply reply(std::string_view text);
// A reply that ends the task with attempt_completion and this result.
FakeReply complete(std::string_view result = "Done.");

// One call of a non-streamed function-calling reply; `arguments` is the JSON text the model wrote.
struct FakeToolCall {
  std::string id;
  std::string name;
  std::string arguments;
};
// The body of a 200 chat completion as OpenAI-compatible providers answer a request with `tools`:
// {"id", "object", "choices": [{"index": 0, "message": {"role": "assistant", "content", "tool_calls"},
// "finish_reason"}]}. With calls and no text the content is null, as providers send it.
Json openai_completion_body(std::string_view content, const std::vector<FakeToolCall>& calls = {});
FakeReply openai_completion(std::string_view content, const std::vector<FakeToolCall>& calls = {});

// A reply from its script form:
//   ["data: …\n\n", …]                                   a 200 event stream of these pieces
//   {"status": 401, "json": {…}}                         a JSON body
//   {"status": 502, "text": "…"}                         a plain-text body
//   {"chunks": [...], "status": 200, "content_type": "…", "head_delay_ms": N, "chunk_delay_ms": N,
//    "stall_ms": N, "drop": true, "headers": {"Location": "…"}}   everything spelled out
Result<FakeReply> fake_reply_from_json(const Json& j);
Result<std::vector<FakeReply>> fake_script_from_json(const Json& j);

struct RecordedRequest {
  std::string method;
  std::string path;  // with the query, as sent
  // As received, except headers with an empty value, which the server library drops.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // raw bytes

  // The first header of that name (case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
  // The body parsed as JSON (discarded value when it is not JSON).
  Json json() const;
};

class FakeProvider {
 public:
  FakeProvider();
  // Listens on 127.0.0.1 at this port (0: any free port). Throws when the port cannot be bound.
  explicit FakeProvider(int port);
  // Listens on another loopback address (such as 127.0.0.2), any free port: a second host for tests
  // that tell addresses apart.
  explicit FakeProvider(std::string host);
  ~FakeProvider();
  FakeProvider(const FakeProvider&) = delete;
  FakeProvider& operator=(const FakeProvider&) = delete;

  int port() const { return port_; }
  // http://HOST:PORT (127.0.0.1 unless another host was given)
  std::string base_url() const;
  // http://127.0.0.1:PORT/api.anthropic.com: chosen as the Anthropic kind by the base-URL rule.
  std::string anthropic_base_url() const;

  // Appends replies to the script.
  void push(FakeReply reply);
  void push(std::vector<FakeReply> replies);

  // Every request but embeddings requests, in arrival order.
  std::vector<RecordedRequest> requests() const;
  // POST …/embeddings: answered 404, as by a provider without that endpoint, and kept apart from the
  // script, so a task's embedding of its prompt neither takes a scripted reply nor shows in requests().
  std::vector<RecordedRequest> embedding_requests() const;
  // Lets `pieces` more pieces of paced replies go out.
  void release(std::size_t pieces = 1);
  // Called with each request as it arrives (before its reply), from the server's thread.
  void on_request(std::function<void(const RecordedRequest&)> fn);

  // Stops serving and wakes every delayed or stalled reply; the destructor does it too.
  void stop();

  struct Impl;

 private:
  FakeProvider(std::string host, int port);

  std::shared_ptr<Impl> impl_;
  std::string host_;
  int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens (bound, then closed).
int closed_loopback_port();

}  // namespace zorv::testing
