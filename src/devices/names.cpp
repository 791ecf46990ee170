/*
 * Checks names from the UI against small ASCII sets before any SDK tool receives them. The
 * is_valid_ predicates do the checking, and the check_ wrappers turn a refusal into a failing
 * Status that includes the rejected text.
 */
#include "devices/names.h"

#include <string>

namespace zorv::devices {

namespace {

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// True when every character is an ASCII letter or digit or appears in extra; an empty string
// passes, so callers that need content must test for it.
bool only(std::string_view s, std::string_view extra) {
  for (char c : s)
    if (!is_ascii_alnum(c) && extra.find(c) == std::string_view::npos) return false;
  return true;
}

}  // namespace

bool is_valid_avd_name(std::string_view name) { return !name.empty() && name.front() != '-' && only(name, "._-"); }

bool is_valid_system_image_package(std::string_view package) {
  constexpr std::string_view prefix = "system-images;";
  // The prefix itself passes, since ';' and '-' are allowed, so
  // "system-images;android-34;google_apis;x86_64" is accepted.
  return package.starts_with(prefix) && only(package, "._;-");
}

Status check_avd_name(std::string_view name) {
  if (!is_valid_avd_name(name)) return fail("invalid AVD name: " + std::string(name));
  return {};
}

Status check_system_image_package(std::string_view package) {
  if (!is_valid_system_image_package(package)) return fail("invalid system image package: " + std::string(package));
  return {};
}

// Only a leading '-' is refused; an empty profile passes.
Status check_device_profile(std::string_view device) {
  if (device.starts_with('-')) return fail("invalid device profile: " + std::string(device));
  return {};
}

}  // namespace zorv::devices
