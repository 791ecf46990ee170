#pragma once
// Per-context bookkeeping of background map builds: which projects are being built and which got
// another request meanwhile.
#include <mutex>
#include <string>
#include <unordered_map>

namespace zorv::projectmap {

struct MapBuildState {
  std::mutex mutex;
  // Project key → true when a request arrived while its build was running.
  std::unordered_map<std::string, bool> running;
};

}  // namespace zorv::projectmap
