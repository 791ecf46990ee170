#pragma once
// What the SDK tools are allowed to receive from the UI. The tools parse their own options, so a
// value that starts with "-" or names another kind of package would change what they do (accept
// every licence, update the whole SDK); such values are refused before any tool starts.
#include <string_view>

#include "base/error.h"

namespace zorv::devices {

// Letters, digits and "._-", not empty, not starting with "-".
bool is_valid_avd_name(std::string_view name);
// "system-images;" followed by letters, digits and "._;-" only.
bool is_valid_system_image_package(std::string_view package);

// Each fails with "invalid AVD name: …", "invalid system image package: …" or
// "invalid device profile: …" (a profile must not start with "-").
Status check_avd_name(std::string_view name);
Status check_system_image_package(std::string_view package);
Status check_device_profile(std::string_view device);

}  // namespace zorv::devices
