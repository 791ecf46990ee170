#pragma once
// The fake outside tools of tests/support/fakebin (adb, emulator, sdkmanager, avdmanager, scrcpy, …):
// shell scripts that replay recorded outputs and log each run to $FAKE_LOG.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_tools.h"

namespace zorv::testing {

std::filesystem::path fakebin_dir();

// Puts the named fake on the sandbox's PATH (a link to the script, which finds its fixtures itself).
void link_fake(const ToolSandbox& sandbox, std::string_view name);

// One logged run: the tool and its argv; a run's stdin comes as a record of its own whose tool is
// "{tool}:stdin" and whose only argument is the text read.
struct FakeCall {
  std::string tool;
  std::vector<std::string> args;
  auto operator<=>(const FakeCall&) const = default;
};

// The records of a FAKE_LOG in order; none when the file does not exist.
std::vector<FakeCall> read_fake_log(const std::filesystem::path& log);

}  // namespace zorv::testing
