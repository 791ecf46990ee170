/*
 * Serves scripted replies to any HTTP request on one host and port. Replies come from helpers here
 * in OpenAI or Anthropic streaming form, or are parsed from JSON. Each request is recorded and
 * takes the front reply of the script queue; an empty queue gives a 500. The reply goes out chunk
 * by chunk through a content provider. It can wait a head delay, a delay per chunk, a test's
 * release per chunk when paced, and a stall before finishing, or drop the connection. All waits
 * share one condition variable with stop, so stopping wakes every pending reply.
 */
#include "support/fake_provider.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <stdexcept>

namespace zorv::testing {

namespace {

// Frames one server-sent event: a data line holding the JSON, then the blank line that ends the
// event.
std::string event(const Json& payload) { return "data: " + payload.dump() + "\n\n"; }

// One streamed chunk carrying a single delta field; ("content", "hi") gives
// choices[0].delta.content = "hi".
Json openai_delta(std::string_view key, std::string_view value) {
  Json delta = Json::object();
  delta[std::string(key)] = value;
  Json choice = Json::object();
  choice["index"] = 0;
  choice["delta"] = std::move(delta);
  Json chunk = Json::object();
  chunk["id"] = "chatcmpl-fake";
  chunk["object"] = "chat.completion.chunk";
  chunk["choices"] = Json::array({std::move(choice)});
  return chunk;
}

// An Anthropic content_block_delta at block 0, where kind names the delta type and key its text
// field.
Json anthropic_delta(std::string_view kind, std::string_view key, std::string_view value) {
  Json delta = Json::object();
  delta["type"] = kind;
  delta[std::string(key)] = value;
  Json e = Json::object();
  e["type"] = "content_block_delta";
  e["index"] = 0;
  e["delta"] = std::move(delta);
  return e;
}

std::chrono::milliseconds ms_member(const Json& j, const char* key) {
  // A missing member, a non-object or a non-integer gives zero, which the waits treat as no delay.
  return std::chrono::milliseconds(j.is_object() && j.contains(key) && j[key].is_number_integer() ? j[key].get<long>() : 0);
}

}  // namespace

FakeReply FakeReply::sse(std::vector<std::string> pieces) {
  FakeReply r;
  r.chunks = std::move(pieces);
  return r;
}

FakeReply FakeReply::json(int status, const Json& body) {
  FakeReply r;
  r.status = status;
  r.content_type = "application/json";
  // The whole body is one chunk, so it goes out in a single write.
  r.chunks = {body.dump()};
  return r;
}

FakeReply FakeReply::text(int status, std::string body) {
  FakeReply r;
  r.status = status;
  r.content_type = "text/plain";
  r.chunks = {std::move(body)};
  return r;
}

std::string openai_text(std::string_view text) { return event(openai_delta("content", text)); }
std::string openai_reasoning(std::string_view reasoning) { return event(openai_delta("reasoning_content", reasoning)); }
std::string anthropic_text(std::string_view text) { return event(anthropic_delta("text_delta", "text", text)); }
std::string anthropic_thinking(std::string_view thinking) {
  return event(anthropic_delta("thinking_delta", "thinking", thinking));
}

FakeReply openai_stream(const std::vector<std::string>& deltas) {
  std::vector<std::string> pieces;
  for (const auto& d : deltas) pieces.push_back(openai_text(d));
  // Each delta is one event, and kSseDone closes the stream.
  pieces.emplace_back(kSseDone);
  return FakeReply::sse(std::move(pieces));
}

Json openai_completion_body(std::string_view content, const std::vector<FakeToolCall>& calls) {
  Json message = Json::object();
  message["role"] = "assistant";
  // When there are tool calls but no text, content is null rather than an empty string.
  message["content"] = content.empty() && !calls.empty() ? Json(nullptr) : Json(content);
  if (!calls.empty()) {
    Json list = Json::array();
    for (const auto& c : calls) {
      list.push_back(Json{{"id", c.id}, {"type", "function"}, {"function", {{"name", c.name}, {"arguments", c.arguments}}}});
    }
    message["tool_calls"] = std::move(list);
  }
  Json choice = Json::object();
  choice["index"] = 0;
  choice["message"] = std::move(message);
  // finish_reason follows the calls: "stop" without any, "tool_calls" with at least one.
  choice["finish_reason"] = calls.empty() ? "stop" : "tool_calls";
  Json body = Json::object();
  body["id"] = "chatcmpl-fake";
  body["object"] = "chat.completion";
  body["choices"] = Json::array({std::move(choice)});
  return body;
}

FakeReply openai_completion(std::string_view content, const std::vector<FakeToolCall>& calls) {
  return FakeReply::json(200, openai_completion_body(content, calls));
}

FakeReply anthropic_stream(const std::vector<std::string>& deltas) {
  // Each Anthropic event carries an event: line before its data; the stream opens with
  // message_start and closes with message_stop.
  std::vector<std::string> pieces = {"event: message_start\ndata: {\"type\":\"message_start\",\"message\":{}}\n\n"};
  for (const auto& d : deltas) pieces.push_back("event: content_block_delta\n" + anthropic_text(d));
  pieces.emplace_back("event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n");
  return FakeReply::sse(std::move(pieces));
}

// Accepts a bare list of chunk texts, which gives an SSE reply with defaults, or an object. In an
// object, json wins over text, which wins over chunks. With none of them, only the status is set
// and the chunks stay at their defaults.
Result<FakeReply> fake_reply_from_json(const Json& j) {
  auto strings = [](const Json& list) -> Result<std::vector<std::string>> {
    std::vector<std::string> out;
    for (const auto& s : list) {
      if (!s.is_string()) return fail("fake reply: every chunk must be a text");
      out.push_back(s.get<std::string>());
    }
    return out;
  };
  if (j.is_array()) {
    auto pieces = strings(j);
    if (!pieces) return fail(pieces.error());
    return FakeReply::sse(std::move(*pieces));
  }
  if (!j.is_object()) return fail("fake reply: expected a list of chunks or an object");
  // The status defaults to 200 when it is missing or not an integer.
  const int status = j.contains("status") && j["status"].is_number_integer() ? j["status"].get<int>() : 200;
  FakeReply r;
  if (j.contains("json")) {
    r = FakeReply::json(status, j["json"]);
  } else if (j.contains("text") && j["text"].is_string()) {
    r = FakeReply::text(status, j["text"].get<std::string>());
  } else {
    r.status = status;
    if (j.contains("chunks")) {
      if (!j["chunks"].is_array()) return fail("fake reply: \"chunks\" must be a list");
      auto pieces = strings(j["chunks"]);
      if (!pieces) return fail(pieces.error());
      r.chunks = std::move(*pieces);
    }
  }
  // The fields from here on apply to every form, so a json or text reply can still get another
  // content type, headers or delays.
  if (j.contains("content_type") && j["content_type"].is_string()) r.content_type = j["content_type"].get<std::string>();
  if (j.contains("headers") && j["headers"].is_object())
    for (const auto& [name, value] : j["headers"].items())
      if (value.is_string()) r.headers.emplace_back(name, value.get<std::string>());
  r.head_delay = ms_member(j, "head_delay_ms");
  r.chunk_delay = ms_member(j, "chunk_delay_ms");
  r.stall = ms_member(j, "stall_ms");
  // drop is set only by a JSON true; any other value leaves it false.
  r.drop = j.contains("drop") && j["drop"].is_boolean() && j["drop"].get<bool>();
  return r;
}

Result<std::vector<FakeReply>> fake_script_from_json(const Json& j) {
  if (!j.is_array()) return fail("fake script: expected a JSON list of replies");
  std::vector<FakeReply> out;
  for (const auto& e : j) {
    auto r = fake_reply_from_json(e);
    // The first bad entry fails the whole script, so no partial list is returned.
    if (!r) return fail(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    // Names compare case-insensitively byte by byte after tolower, and the first matching header
    // wins.
    if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return v;
  }
  return std::nullopt;
}

Json RecordedRequest::json() const { return Json::parse(body, nullptr, false); }

struct FakeProvider::Impl {
  httplib::Server server;
  std::thread thread;
  mutable std::mutex mutex;
  std::condition_variable cv;
  bool stopping = false;
  std::size_t released = 0;  // pieces of paced replies let through and not yet sent
  std::deque<FakeReply> script;
  std::vector<RecordedRequest> requests;
  std::vector<RecordedRequest> embedding_requests;
  std::function<void(const RecordedRequest&)> observer;

  // Waits until the test lets a piece through; false when the fake stopped first.
  bool wait_release() {
    // Each successful return uses up one released piece, so release(n) lets exactly n pieces
    // through, shared across all paced replies.
    std::unique_lock l(mutex);
    cv.wait(l, [&] { return stopping || released > 0; });
    if (stopping) return false;
    --released;
    return true;
  }

  // Waits d unless the fake stops first; false when it stopped.
  bool wait(std::chrono::milliseconds d) {
    std::unique_lock l(mutex);
    // A zero or negative delay does not wait but still reports whether stop has happened.
    if (d.count() > 0) cv.wait_for(l, d, [&] { return stopping; });
    return !stopping;
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec;
    rec.method = req.method;
    // target keeps the query string as sent; path is used only when target is empty.
    rec.path = req.target.empty() ? req.path : req.target;
    for (const auto& [k, v] : req.headers) {
      // The server library adds the socket addresses as pseudo headers.
      if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
      rec.headers.emplace_back(k, v);
    }
    rec.body = req.body;
    // Embedding calls are kept apart from chat requests, never take from the script, and get a 404
    // so a client sees no embeddings endpoint.
    if (req.method == "POST" && req.path.ends_with("/embeddings")) {
      {
        std::lock_guard l(mutex);
        embedding_requests.push_back(std::move(rec));
      }
      res.status = 404;
      res.set_content(R"({"error":{"message":"no embeddings endpoint"}})", "application/json");
      return;
    }
    std::optional<FakeReply> reply;
    std::function<void(const RecordedRequest&)> obs;
    {
      std::lock_guard l(mutex);
      // The request is recorded and the reply taken under one lock, so the order in requests()
      // matches the order of the script even under concurrent requests.
      requests.push_back(rec);
      obs = observer;
      if (!script.empty()) {
        reply = std::move(script.front());
        script.pop_front();
      }
    }
    // The observer is copied under the lock but called outside it, so it can call push or release,
    // which take the same lock.
    if (obs) obs(rec);
    if (!reply) {
      res.status = 500;
      res.set_content("fake provider: no scripted reply", "text/plain");
      return;
    }
    // A stop during the head delay returns before any status or body is set.
    if (!wait(reply->head_delay)) return;
    res.status = reply->status;
    for (const auto& [k, v] : reply->headers) res.set_header(k, v);
    // The reply moves into a shared_ptr because the content provider runs after handle returns and
    // must keep it alive.
    auto shared = std::make_shared<FakeReply>(std::move(*reply));
    res.set_chunked_content_provider(shared->content_type, [this, shared](size_t, httplib::DataSink& sink) {
      for (const auto& piece : shared->chunks) {
        // Returning false from the provider ends the response without sink.done().
        if (!wait(shared->chunk_delay)) return false;
        if (shared->paced && !wait_release()) return false;
        if (!sink.is_writable() || !sink.write(piece.data(), piece.size())) return false;
      }
      // With drop, every chunk is written but done() is never called, so the stream ends without
      // its terminating chunk.
      if (shared->drop) return false;
      // The stall keeps the connection open after the last chunk before the response finishes.
      if (!wait(shared->stall)) return false;
      sink.done();
      return true;
    });
  }
};

FakeProvider::FakeProvider() : FakeProvider(0) {}
FakeProvider::FakeProvider(int port) : FakeProvider("127.0.0.1", port) {}
FakeProvider::FakeProvider(std::string host) : FakeProvider(std::move(host), 0) {}

FakeProvider::FakeProvider(std::string host, int port) : impl_(std::make_shared<Impl>()), host_(std::move(host)) {
  auto* impl = impl_.get();
  const auto handler = [impl](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); };
  // Every method and path reaches the same handler, so any URL a client builds from base_url is
  // served.
  impl->server.Get(".*", handler);
  impl->server.Post(".*", handler);
  impl->server.Put(".*", handler);
  impl->server.Patch(".*", handler);
  impl->server.Delete(".*", handler);
  // Each body piece goes out at once: with Nagle on, a piece waits for the client's delayed ACK and a
  // loopback turn takes tens of milliseconds instead of a fraction of one.
  impl->server.set_tcp_nodelay(true);
  if (port == 0) {
    port_ = impl->server.bind_to_any_port(host_);
  } else if (impl->server.bind_to_port(host_, port)) {
    port_ = port;
  }
  // A failed bind on a fixed port leaves port_ unset by this constructor, and the check throws.
  if (port_ <= 0) throw std::runtime_error("fake provider: cannot listen on " + host_ + ":" + std::to_string(port));
  impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
  // stop() before the listener runs would leave it running forever.
  while (!impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeProvider::~FakeProvider() { stop(); }

std::string FakeProvider::base_url() const { return "http://" + host_ + ":" + std::to_string(port_); }
// The Anthropic base is the same server under a path prefix; since the handler takes every path,
// the prefix shows only in the recorded paths.
std::string FakeProvider::anthropic_base_url() const { return base_url() + "/api.anthropic.com"; }

void FakeProvider::push(FakeReply reply) {
  std::lock_guard l(impl_->mutex);
  impl_->script.push_back(std::move(reply));
}

void FakeProvider::push(std::vector<FakeReply> replies) {
  // Each reply is pushed on its own, taking the lock once per reply.
  for (auto& r : replies) push(std::move(r));
}

std::vector<RecordedRequest> FakeProvider::requests() const {
  std::lock_guard l(impl_->mutex);
  return impl_->requests;
}

std::vector<RecordedRequest> FakeProvider::embedding_requests() const {
  std::lock_guard l(impl_->mutex);
  return impl_->embedding_requests;
}

void FakeProvider::release(std::size_t pieces) {
  {
    std::lock_guard l(impl_->mutex);
    // Adds to the pool of pieces that paced replies may send; the notify after the lock wakes
    // every waiting provider.
    impl_->released += pieces;
  }
  impl_->cv.notify_all();
}

void FakeProvider::on_request(std::function<void(const RecordedRequest&)> fn) {
  std::lock_guard l(impl_->mutex);
  impl_->observer = std::move(fn);
}

void FakeProvider::stop() {
  {
    std::lock_guard l(impl_->mutex);
    // stopping is set under the lock before the notify, so every wait sees it in its predicate.
    // Stopping the server then ends the listener, and the join waits for its thread.
    impl_->stopping = true;
  }
  impl_->cv.notify_all();
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int closed_loopback_port() {
  // Binds to a loopback port chosen by the system, reads its number, then closes the socket, so no
  // server listens there right after. The result is 0 if bind or getsockname fails.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

std::string call(std::string_view name, const std::vector<std::pair<std::string, std::string>>& params) {
  std::string s = "<" + std::string(name) + ">\n";
  // Wraps each parameter in its own tags inside the name's tags; call("x", {{"a", "1"}}) gives
  // "<x>\n<a>1</a>\n</x>".
  for (const auto& [k, v] : params) s += "<" + k + ">" + v + "</" + k + ">\n";
  return s + "</" + std::string(name) + ">";
}

// An OpenAI stream with the whole text as one delta, followed by the done marker.
FakeReply reply(std::string_view text) { return openai_stream({std::string(text)}); }

// A streamed reply whose text is an attempt_completion call with the given result parameter.
FakeReply complete(std::string_view result) { return reply(call("attempt_completion", {{"result", std::string(result)}})); }

}  // namespace zorv::testing
