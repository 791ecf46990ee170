/*
 * Runs an HTTP server on a loopback port in its own thread. Every POST whose path ends in
 * /embeddings is recorded. It is then answered from the next scripted reply, or with a vector
 * computed from the request's input. The handler reaches Impl through a raw pointer while impl_
 * owns it. stop sets the stopped flag before stopping the server, so a scripted delay in progress
 * wakes early.
 */
#include "support/fake_embeddings.h"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace zorv::testing {

struct FakeEmbeddings::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  mutable std::mutex mutex;
  std::condition_variable stopped_cv;
  bool stopped = false;
  std::deque<Scripted> script;
  std::vector<EmbeddingsRequest> requests;
};

std::vector<float> FakeEmbeddings::vector_for(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  // Each byte is xor-ed into the 64-bit hash and then multiplied, so equal texts always give equal
  // hashes.
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  std::vector<float> v(kDimensions);
  // Bit i of the hash sets the sign of dimension i; with kDimensions 16 only the low 16 bits
  // count. For example, low bits ending in 01 give +0.25 for dimension 0 and -0.25 for dimension
  // 1.
  for (std::size_t i = 0; i < kDimensions; ++i) v[i] = ((h >> i) & 1) ? 0.25f : -0.25f;
  return v;
}

FakeEmbeddings::FakeEmbeddings() : impl_(std::make_shared<Impl>()) {
  Impl* impl = impl_.get();
  impl->server.Post(R"(.*/embeddings)", [impl](const httplib::Request& req, httplib::Response& res) {
    std::optional<Scripted> scripted;
    {
      std::lock_guard l(impl->mutex);
      impl->requests.push_back({req.path, req.get_header_value("Authorization"), req.body});
      if (!impl->script.empty()) {
        scripted = impl->script.front();
        impl->script.pop_front();
      }
    }
    // The wait is on stopped_cv, so stop cuts a scripted delay short instead of holding up the
    // server's shutdown.
    if (scripted && scripted->delay.count() > 0) {
      std::unique_lock l(impl->mutex);
      impl->stopped_cv.wait_for(l, scripted->delay, [impl] { return impl->stopped; });
    }
    // A scripted body replaces the whole answer. A scripted reply without one still gets the
    // computed vector, under the scripted status.
    if (scripted && scripted->body) {
      res.status = scripted->status;
      res.set_content(*scripted->body, "application/json");
      return;
    }
    const Json body = Json::parse(req.body, nullptr, false);
    // A body that is not an object with a string input embeds the empty string, which still gets a
    // vector.
    const std::string input = body.is_object() && body.contains("input") && body["input"].is_string()
                                  ? body["input"].get<std::string>()
                                  : std::string();
    Json reply = {{"object", "list"},
                  {"data", Json::array({{{"object", "embedding"}, {"index", 0}, {"embedding", vector_for(input)}}})},
                  {"model", body.is_object() && body.contains("model") ? body["model"] : Json("m")}};
    res.status = scripted ? scripted->status : 200;
    res.set_content(reply.dump(), "application/json");
  });
  impl->server.set_tcp_nodelay(true);
  impl->port = impl->server.bind_to_any_port("127.0.0.1");
  // A failed bind gives a port of zero or below, and the constructor throws rather than hand out
  // an unusable URL.
  if (impl->port <= 0) throw std::runtime_error("fake embeddings: cannot listen");
  // The loop after this waits until the server reports running, so a stop right after construction
  // finds a listener to stop.
  impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
  while (!impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeEmbeddings::~FakeEmbeddings() { stop(); }

void FakeEmbeddings::stop() {
  {
    std::lock_guard l(impl_->mutex);
    // The flag is set under the lock before the notify, so a delayed handler checking its
    // predicate cannot miss it.
    impl_->stopped = true;
  }
  impl_->stopped_cv.notify_all();
  impl_->server.stop();
  // Joining here means the listener thread no longer runs once stop returns; the destructor calls
  // stop too.
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeEmbeddings::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void FakeEmbeddings::script(Scripted reply) {
  std::lock_guard l(impl_->mutex);
  impl_->script.push_back(std::move(reply));
}

std::vector<EmbeddingsRequest> FakeEmbeddings::requests() const {
  std::lock_guard l(impl_->mutex);
  return impl_->requests;
}

}  // namespace zorv::testing
