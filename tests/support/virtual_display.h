#pragma once
// A private Xvfb for tests that open windows, on a display number it picks itself, and the few X
// tools the window tests use on it.
#include <optional>
#include <string>

#include "platform/process.h"

namespace zorv::testing {

class VirtualDisplay {
 public:
  explicit VirtualDisplay(int width = 1920, int height = 1080);
  // ":N", or empty when no server could be started (why_not() says why).
  const std::string& display() const { return display_; }
  const std::string& why_not() const { return why_not_; }

 private:
  std::optional<platform::Child> server_;
  std::string display_;
  std::string why_not_;
};

// Runs an X tool on the display to its end; its standard output ("" when it cannot run).
std::string run_on_display(const std::string& display, std::vector<std::string> argv);

}  // namespace zorv::testing
