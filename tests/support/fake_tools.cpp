/*
 * Helps tests that run external programs. It writes shell scripts into a directory and builds a
 * PATH that searches that directory first. It reads /proc/PID/stat to poll a process until it is
 * gone or a zombie. ScopedEnv and ToolSandbox change environment variables for a scope and put
 * them back.
 */
#include "support/fake_tools.h"

#include "platform/fs.h"

#include <algorithm>

#include <cstdlib>
#include <sstream>
#include <thread>

namespace zorv::testing {

namespace fs = std::filesystem;

fs::path write_fake_tool(const fs::path& dir, std::string_view name, std::string_view body) {
  const fs::path p = dir / name;
  // The body runs under /bin/sh. A trailing newline is added.
  write_file(p, "#!/bin/sh\n" + std::string(body) + "\n");
  // Gives mode 0750, so the owner can run the script.
  fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  return p;
}

fs::path FakeTools::add(std::string_view name, std::string_view body) { return write_fake_tool(dir_.path(), name, body); }

std::string FakeTools::path_value() const {
  const char* own = std::getenv("PATH");
  // When PATH is unset, /usr/bin:/bin is used after the tool directory.
  return dir_.path().string() + ":" + (own ? own : "/usr/bin:/bin");
}

std::optional<std::string> proc_stat(pid_t pid) {
  auto text = platform::read_regular_file("/proc/" + std::to_string(pid) + "/stat");
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::optional<char> process_state(pid_t pid) {
  const auto stat = proc_stat(pid);
  if (!stat) return std::nullopt;
  const std::string& all = *stat;
  // Searches from the last ')' because the command name in parentheses may itself contain spaces
  // or ')'. In "42 (a b) S 1 …" the state is the character two places after it, 'S'.
  const auto close = all.rfind(')');
  if (close == std::string::npos || close + 2 >= all.size()) return std::nullopt;
  return all[close + 2];
}

bool process_gone_or_zombie(pid_t pid) {
  const auto s = process_state(pid);
  // A process whose stat cannot be read counts as gone. 'Z' is a zombie and 'X' is dead.
  return !s || *s == 'Z' || *s == 'X';
}

// Polls every 10 ms. Returns false only when the deadline passes while the process is still live.
bool wait_gone_or_zombie(pid_t pid, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!process_gone_or_zombie(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void ScopedEnv::set(const std::string& name, std::optional<std::string> value) {
  // Only the first set of a name saves its value. The destructor therefore restores the value from
  // before any set, not an intermediate one.
  const bool known = std::any_of(saved_.begin(), saved_.end(), [&](const auto& s) { return s.first == name; });
  if (!known) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
  // Restores in reverse order of first change, and unsets variables that were unset before.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second)
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      ::unsetenv(it->first.c_str());
  }
}

// Names each variable with its value. PATH is given only the sandbox's bin directory, not the old
// PATH, and the variables given std::nullopt carry no value.
ToolSandbox::ToolSandbox()
    : path_("PATH", (dir_.path() / "bin").string()),
      home_("HOME", (dir_.path() / "home").string()),
      userprofile_("USERPROFILE", std::nullopt),
      android_home_("ANDROID_HOME", std::nullopt),
      android_sdk_root_("ANDROID_SDK_ROOT", std::nullopt) {
  fs::create_directories(bin());
  fs::create_directories(home());
}

}  // namespace zorv::testing
