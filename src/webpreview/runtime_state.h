#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zorv::webpreview {

struct FlutterRun;  // a running `flutter run`, defined with the web preview

// Project path -> its running Flutter process, at most one per project.
struct WebPreviewRuntime {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<FlutterRun>, std::less<>> runs;

  std::size_t size() {
    std::lock_guard l(mutex);
    return runs.size();
  }
};

}  // namespace zorv::webpreview
