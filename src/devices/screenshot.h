#pragma once
// A device's screen through `adb exec-out screencap -p`, shrunk for the UI and sent as base64.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "devices/picture.h"
#include "devices/records.h"
#include "devices/state.h"

namespace zorv::devices {

inline constexpr std::uint32_t kScreenshotMaxWidth = 480;    // wider pictures are scaled down…
inline constexpr std::uint32_t kScreenshotMaxHeight = 8192;  // …to fit this box
inline constexpr int kScreenshotJpegQuality = 62;
// A PNG header can claim any size; beyond this the picture is not decoded but sent as it came.
inline constexpr std::uint64_t kScreenshotMaxPixels = 100'000'000;
// …and so is a picture whose decoding could take more memory than this.
inline constexpr std::uint64_t kScreenshotMaxDecodeBytes = std::uint64_t{256} << 20;
// More output than this from screencap is refused rather than held in memory.
inline constexpr std::size_t kScreencapMaxBytes = std::size_t{256} << 20;

// Fails with "adb not found", or "screencap failed: " followed by the reason (adb could not start
// or timed out; adb's stderr when it exits with an error or prints nothing).
Result<Screenshot> screenshot_android(std::string_view serial, const ToolTimeouts& timeouts = {});

// The reply for the bytes screencap printed: a JPEG of at most 480 × 8192 with the device's size, or
// the bytes unchanged as "image/png" when they do not decode (size 0 × 0), are too large to decode,
// or cannot be encoded (the decoded size).
Screenshot screenshot_from_capture(std::string_view bytes);

// The size a picture is scaled to: unchanged up to 480 wide, else fitted into 480 × 8192 keeping its
// aspect ratio, each side rounded half away from zero and at least 1.
PictureSize screenshot_scaled_size(PictureSize device);

// Standard base64 (RFC 4648 section 4) with "=" padding and no line breaks.
std::string base64_encode(std::string_view bytes);

}  // namespace zorv::devices
