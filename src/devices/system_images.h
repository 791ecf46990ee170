#pragma once
// The emulator system images the SDK manager knows, installed or available.
#include <string_view>
#include <vector>

#include "base/error.h"
#include "devices/records.h"
#include "devices/state.h"

namespace zorv::devices {

// `sdkmanager --list`, parsed. Fails with "sdkmanager not found — install Android command-line
// tools" or the run's error; a non-zero exit is parsed like a success.
Result<std::vector<SystemImage>> list_system_images(const ToolTimeouts& timeouts = {});

// The images of a listing: one per "system-images;…" path, installed when the path appears in the
// installed section, sorted by API level (highest first), then ABI. Progress redraws end lines too,
// so a heading that follows a redraw is still seen.
std::vector<SystemImage> parse_system_images(std::string_view listing);

}  // namespace zorv::devices
