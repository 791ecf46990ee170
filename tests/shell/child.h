#pragma once
// Small helpers for the window tests: start a program with a given environment, its output in files,
// wait for it with a time-out, and end its whole process group.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorv::testing {

class Child {
 public:
  // env holds the changes to this process's environment (an empty value removes the variable).
  Child(std::vector<std::string> argv, const std::map<std::string, std::string>& env, const std::filesystem::path& out,
        const std::filesystem::path& err, const std::filesystem::path& cwd = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The exit status, or nothing when it still runs after the time-out (or was killed by a signal: -signal).
  std::optional<int> wait(std::chrono::milliseconds timeout);
  void kill_group();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

// Polls cond every 50 ms until it holds or the time-out passes.
bool wait_until(const std::function<bool()>& cond, std::chrono::milliseconds timeout);

// Runs a program to its end and returns its standard output ("" when it fails to start).
std::string run_capture(std::vector<std::string> argv, const std::map<std::string, std::string>& env = {});

}  // namespace zorv::testing
