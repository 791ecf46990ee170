/*
 * Starts an Xvfb server of the given size that reports its display number on standard output, and
 * runs programs against a display with a time limit.
 */
#include "support/virtual_display.h"

#include <chrono>

namespace zorv::testing {

using namespace std::chrono_literals;

VirtualDisplay::VirtualDisplay(int width, int height) {
  platform::ProcessSpec spec;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  spec.argv = {"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"};
  auto child = platform::Child::spawn(spec);
  if (!child) {
    why_not_ = app_error_display(child.error());
    return;
  }
  server_.emplace(std::move(*child));
  platform::OutputLine line;
  // Each line may take up to 15 s. Stderr lines and empty lines gather in why_not_ until the first
  // number arrives; a time-out or end of output leaves display_ empty.
  while (server_->read_line(line, 15s) == platform::ReadStatus::Line) {
    if (line.stream == platform::Stream::Stdout && !line.text.empty()) {
      display_ = ":" + line.text;
      return;
    }
    why_not_ += line.text + "\n";
  }
}

std::string run_on_display(const std::string& display, std::vector<std::string> argv) {
  platform::ProcessSpec spec;
  spec.argv = std::move(argv);
  spec.env = {{"DISPLAY", display}};
  platform::RunOptions o;
  o.timeout = 20s;
  auto out = platform::run_process(spec, o);
  // A failed run and an empty output both give an empty text.
  return out ? out->stdout_text : "";
}

}  // namespace zorv::testing
