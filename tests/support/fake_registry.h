#pragma once
// A loopback package registry routed by the request target as sent: pub's `/api/packages/{name}` and
// npm's `/{name}` (a scoped name arrives as `/@scope%2Fname`). Each route answers a scripted status and
// body, optionally after a delay; anything else is 404. Every request is recorded.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"

namespace zorv::testing {

class FakeRegistry {
 public:
  FakeRegistry();
  ~FakeRegistry();
  FakeRegistry(const FakeRegistry&) = delete;
  FakeRegistry& operator=(const FakeRegistry&) = delete;

  std::string base_url() const;

  struct Route {
    Route() = default;
    Route(int s, std::string b, std::string type = "application/json", std::chrono::milliseconds d = {},
          std::string redirect = {})
        : status(s), body(std::move(b)), content_type(std::move(type)), delay(d), redirect_to(std::move(redirect)) {}
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::chrono::milliseconds delay{0};
    std::string redirect_to;  // when set: 302 to this target
  };
  void route(const std::string& target, Route r);
  std::vector<std::string> requests() const;  // targets, in order
  // Bodies of JSON and text go compressed to a client that asks (as the registries do): how many did.
  std::size_t compressed_answers() const;

  // Documents shaped like the registries' own.
  static Json pub_package(const std::string& name, const std::string& pinned, const std::string& description,
                          const Json& extra_pubspec = Json::object());
  static Json npm_packument(const std::string& name, const std::string& description, const std::string& readme,
                            std::size_t filler_versions = 3);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace zorv::testing
