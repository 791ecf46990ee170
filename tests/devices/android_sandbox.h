#pragma once
// A machine with only the chosen fake Android tools on PATH, logging their runs to a file.
#include <chrono>
#include <initializer_list>
#include <string_view>
#include <thread>
#include <vector>

#include "support/fake_tools.h"
#include "support/fakebin.h"
#include "support/temp_dir.h"

namespace zorv::testing {

class AndroidSandbox {
 public:
  explicit AndroidSandbox(std::initializer_list<std::string_view> tools) {
    for (auto t : tools) link_fake(sandbox_, t);
  }
  const ToolSandbox& sandbox() const { return sandbox_; }
  const std::filesystem::path& scratch() const { return scratch_.path(); }
  std::vector<FakeCall> calls() const { return read_fake_log(log_); }
  // Waits for a detached tool to have logged `count` runs.
  std::vector<FakeCall> wait_for_calls(std::size_t count) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto got = calls();
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      got = calls();
    }
    return got;
  }

 private:
  ToolSandbox sandbox_;
  TempDir scratch_;
  std::filesystem::path log_ = scratch_.path() / "fake.log";
  ScopedEnv log_env_{"FAKE_LOG", log_.string()};
};

}  // namespace zorv::testing
