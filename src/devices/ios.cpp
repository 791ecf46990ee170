/*
 * Returns fixed failures without running any tool, so iOS requests fail at once.
 */
#include "devices/ios.h"

namespace zorv::devices {

Result<std::vector<IosSimulator>> list_ios_simulators() { return fail("iOS simulators require macOS"); }

AppError ios_requires_macos() { return AppError::message("iOS requires macOS"); }

}  // namespace zorv::devices
