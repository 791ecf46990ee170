#include "support/fake_registry.h"

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace zorv::testing {

struct FakeRegistry::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  mutable std::mutex mutex;
  std::condition_variable stop_cv;
  bool stopping = false;
  std::map<std::string, Route> routes;
  std::vector<std::string> requests;
  std::size_t compressed = 0;
};

FakeRegistry::FakeRegistry() : impl_(std::make_shared<Impl>()) {
  Impl* impl = impl_.get();
  // The matching route is copied under the lock, so the delay and the reply run without holding
  // the mutex.
  impl->server.Get(R"(.*)", [impl](const httplib::Request& req, httplib::Response& res) {
    Route route;
    bool found = false;
    {
      std::lock_guard l(impl->mutex);
      // Every target is recorded before the lookup, including the ones answered 404.
      impl->requests.push_back(req.target);
      // Targets must match exactly as sent, including the query string and the percent-encoding.
      auto it = impl->routes.find(req.target);
      if (it != impl->routes.end()) {
        route = it->second;
        found = true;
      }
    }
    if (!found) {
      res.status = 404;
      res.set_content(R"({"error":"not found"})", "application/json");
      return;
    }
    // Returns early once stopping is set, so a long delay never outlasts the registry.
    if (route.delay.count() > 0) {
      std::unique_lock l(impl->mutex);
      impl->stop_cv.wait_for(l, route.delay, [impl] { return impl->stopping; });
    }
    // A redirect route ignores its status, body and content type.
    if (!route.redirect_to.empty()) {
      res.status = 302;
      res.set_header("Location", route.redirect_to);
      return;
    }
    res.status = route.status;
    res.set_content(route.body, route.content_type.c_str());
    // The server compresses on its own for a client that asks with gzip.
    if (req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos) {
      std::lock_guard l(impl->mutex);
      ++impl->compressed;
    }
  });
  impl->server.set_tcp_nodelay(true);
  impl->port = impl->server.bind_to_any_port("127.0.0.1");
  if (impl->port <= 0) throw std::runtime_error("fake registry: cannot listen");
  impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
  while (!impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stopping is set under the mutex before the notify. A handler that checks the predicate is then
// either already waiting or sees true, so no wakeup is missed.
FakeRegistry::~FakeRegistry() {
  {
    std::lock_guard l(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->stop_cv.notify_all();
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeRegistry::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

// Setting the same target again replaces its route, which also affects later requests.
void FakeRegistry::route(const std::string& target, Route r) {
  std::lock_guard l(impl_->mutex);
  impl_->routes[target] = std::move(r);
}

std::size_t FakeRegistry::compressed_answers() const {
  std::lock_guard l(impl_->mutex);
  return impl_->compressed;
}

std::vector<std::string> FakeRegistry::requests() const {
  std::lock_guard l(impl_->mutex);
  return impl_->requests;
}

// The document always lists "latest" as 9.9.9 with "Latest: " before the description, and two
// versions, 0.0.1 and pinned. Keys in extra_pubspec overwrite the base pubspec keys, such as
// environment, in all three pubspecs.
Json FakeRegistry::pub_package(const std::string& name, const std::string& pinned, const std::string& description,
                               const Json& extra_pubspec) {
  auto pubspec = [&](const std::string& version, const std::string& desc) {
    Json p = {{"name", name}, {"description", desc}, {"version", version},
              {"environment", {{"sdk", ">=3.0.0 <4.0.0"}}}};
    for (auto it = extra_pubspec.begin(); it != extra_pubspec.end(); ++it) p[it.key()] = it.value();
    return p;
  };
  return {{"name", name},
          {"latest", {{"version", "9.9.9"}, {"pubspec", pubspec("9.9.9", "Latest: " + description)}}},
          {"versions", Json::array({{{"version", "0.0.1"}, {"pubspec", pubspec("0.0.1", "old")}},
                                    {{"version", pinned}, {"pubspec", pubspec(pinned, description)}}})}};
}

// Filler versions are named 1.0.0 through 1.0.(n-1); the default of 3 gives 1.0.0, 1.0.1 and
// 1.0.2. dist-tags always names 1.0.0, which appears in versions only when filler_versions is at
// least 1.
Json FakeRegistry::npm_packument(const std::string& name, const std::string& description, const std::string& readme,
                                 std::size_t filler_versions) {
  Json versions = Json::object();
  for (std::size_t i = 0; i < filler_versions; ++i)
    versions["1.0." + std::to_string(i)] = {{"name", name},
                                            {"version", "1.0." + std::to_string(i)},
                                            {"description", "a version's own description"},
                                            {"readme", "a version's own readme"},
                                            {"dependencies", {{"dep-a", "^1.0.0"}, {"dep-b", "~2.1.0"}}}};
  return {{"_id", name},
          {"name", name},
          {"dist-tags", {{"latest", "1.0.0"}}},
          {"versions", versions},
          {"description", description},
          {"readme", readme},
          {"readmeFilename", "README.md"}};
}

}  // namespace zorv::testing
