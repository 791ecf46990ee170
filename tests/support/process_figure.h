#pragma once
// Whole-process figures for benchmarks: a program run from its argument vector with its output read
// through a pipe to the end, timed from start to exit, with its peak resident memory.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zorv::testing {

struct ProcessFigure {
  double seconds = 0;
  double max_rss_mb = 0;  // its peak resident memory once its output began and at its end
  std::size_t output_bytes = 0;
  int exit_status = -1;  // the exit code, or -1 when it did not exit normally
};

// Runs argv[0] (looked up on PATH) in `cwd` with `env` added to this process's environment; its
// standard output goes into a pipe this process drains, its standard error is dropped.
ProcessFigure time_process(const std::vector<std::string>& argv, const std::filesystem::path& cwd = {},
                           const std::vector<std::pair<std::string, std::string>>& env = {});

// A program built beside the running one (build/zorv-invoke for a benchmark in build/).
std::filesystem::path sibling_program(const std::string& name);

}  // namespace zorv::testing
