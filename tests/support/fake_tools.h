#pragma once
// Small shell scripts standing in for outside tools (flutter, adb, emulator, xdg-open, servers), put on
// a PATH of their own, and environment variables set for one test.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace zorv::testing {

// Writes an executable "#!/bin/sh" script `dir/name` with the given body. With PATH pointing at a
// folder of fakes only, the body must call outside programs by absolute path (/bin/sleep).
std::filesystem::path write_fake_tool(const std::filesystem::path& dir, std::string_view name, std::string_view body);

class FakeTools {
 public:
  // Writes an executable `name` whose body runs under /bin/sh.
  std::filesystem::path add(std::string_view name, std::string_view body);
  const std::filesystem::path& dir() const { return dir_.path(); }
  // The folder first, then this process's PATH.
  std::string path_value() const;

 private:
  TempDir dir_;
};

// The text of /proc/PID/stat; nothing when there is no such process, also when it goes away while
// being read (an ifstream read through istreambuf_iterator throws then).
std::optional<std::string> proc_stat(pid_t pid);
// The state letter of a process in /proc ('R', 'S', 'Z', …); nothing when there is no such process.
std::optional<char> process_state(pid_t pid);
// True when the process no longer exists or is a zombie of someone else (not ours to reap).
bool process_gone_or_zombie(pid_t pid);
// Polls until process_gone_or_zombie holds; false when the process is still there after the bound.
bool wait_gone_or_zombie(pid_t pid, std::chrono::milliseconds bound = std::chrono::seconds(30));

// Sets (or, with nullopt, unsets) variables and restores their old values when destroyed. Declare it
// before any AppFixture so background tasks are gone before the variables change back.
//
//   ScopedEnv home("HOME", "/tmp/h");       // one variable
//   ScopedEnv env;                          // several, changed as the test goes
//   env.set("XDG_DATA_HOME", nullptr);      // unset
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const std::string& name, std::optional<std::string> value) { set(name, std::move(value)); }
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // The value from before the first change of each variable is what comes back.
  void set(const std::string& name, std::optional<std::string> value);
  void set(const std::string& name, const char* value) {
    set(name, value ? std::optional<std::string>(value) : std::nullopt);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A machine with nothing installed: PATH is one empty folder for fakes (`bin()`), HOME an empty folder
// (`home()`), USERPROFILE and the Android SDK variables unset. Declare it before any AppFixture.
class ToolSandbox {
 public:
  ToolSandbox();
  std::filesystem::path bin() const { return dir_.path() / "bin"; }
  std::filesystem::path home() const { return dir_.path() / "home"; }
  std::filesystem::path root() const { return dir_.path(); }
  std::filesystem::path tool(std::string_view name, std::string_view body) const {
    return write_fake_tool(bin(), name, body);
  }

 private:
  TempDir dir_;
  ScopedEnv path_, home_, userprofile_, android_home_, android_sdk_root_;
};

}  // namespace zorv::testing
