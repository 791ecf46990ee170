#pragma once
// iOS simulators exist only on macOS; on this platform every iOS command answers so.
#include <vector>

#include "base/error.h"
#include "devices/records.h"

namespace zorv::devices {

// Fails with "iOS simulators require macOS".
Result<std::vector<IosSimulator>> list_ios_simulators();
// "iOS requires macOS": the answer of every other iOS command here.
AppError ios_requires_macos();

}  // namespace zorv::devices
