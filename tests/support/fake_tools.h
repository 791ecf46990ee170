#pragma once
// Small shell scripts standing in for outside tools (flutter, adb, servers), put on a PATH of their own.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace zorv::testing {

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

// The state letter of a process in /proc ('R', 'S', 'Z', …); nothing when there is no such process.
std::optional<char> process_state(pid_t pid);
// True when the process no longer exists or is a zombie of someone else (not ours to reap).
bool process_gone_or_zombie(pid_t pid);

}  // namespace zorv::testing
