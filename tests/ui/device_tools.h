#pragma once
// The fake SDK tools and Flutter of tests/support/fakebin put on the PATH the program of a journey
// starts with (declare it before the Journey), each run logged to a file of this test's own.
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "support/fake_tools.h"
#include "support/fakebin.h"
#include "support/temp_dir.h"

namespace zorv::testing {

class DeviceTools {
 public:
  // Only the named fakes are linked; every other tool is as this machine has it (none, here).
  explicit DeviceTools(std::initializer_list<std::string_view> names) {
    std::filesystem::create_directories(bin());
    for (auto n : names) std::filesystem::create_symlink(fakebin_dir() / n, bin() / n);
    const char* path = std::getenv("PATH");
    env_.set("PATH", bin().string() + ":" + (path ? path : "/usr/bin:/bin"));
    env_.set("FAKE_LOG", log().string());
    env_.set("ANDROID_HOME", nullptr);
    env_.set("ANDROID_SDK_ROOT", nullptr);
  }
  std::filesystem::path bin() const { return dir_ / "bin"; }
  std::filesystem::path log() const { return dir_ / "fake.log"; }
  std::filesystem::path dir() const { return dir_.path(); }
  ScopedEnv& env() { return env_; }

 private:
  TempDir dir_;
  ScopedEnv env_;
};

// Page script counting what of a run's log reached the page into window[arguments[0]]: lines, and lines
// the window dropped before they went ({ lines, skipped }).
inline constexpr const char* kCountRunLog =
    "const c = window[arguments[0]] = { lines: 0, skipped: 0 }; window.__ZORV__.listen('flutter_run_log', (e) => { "
    "if (e.payload.phase === 'log') c.lines++; else if (e.payload.phase === 'skipped') c.skipped += e.payload.skipped; }); "
    "return true;";

}  // namespace zorv::testing
