/*
 * Turns the PNG bytes that screencap prints into the base64 reply. The declared size is read from
 * the header first, and pictures whose claimed size is too large are sent back untouched. Any
 * other picture is decoded, shrunk when it is wider than the limit and re-encoded as JPEG.
 * screenshot_android only runs adb and checks how the run ended before it hands stdout to
 * screenshot_from_capture.
 */
#include "devices/screenshot.h"

#include <algorithm>
#include <cmath>

#include <sodium.h>
#include <fmt/format.h>

#include "devices/tools.h"
#include "platform/process.h"
#include "toolchain/lookups.h"

namespace zorv::devices {

namespace {

Screenshot unchanged_png(std::string_view bytes, PictureSize size) {
  return {base64_encode(bytes), size.w, size.h, "image/png"};
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  const auto* bin = reinterpret_cast<const unsigned char*>(bytes.data());
  // The length libsodium reports includes a trailing NUL: 3 input bytes give 5, which is four
  // characters plus the terminator.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bin, bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

PictureSize screenshot_scaled_size(PictureSize device) {
  // A zero height returns early, so the ratio below never divides by zero.
  if (device.w <= kScreenshotMaxWidth || device.h == 0) return device;
  // For 1080 × 2400 the ratio is min(0.444, 3.41) = 0.444, which gives 480 × 1067 after rounding.
  const double ratio = std::min(static_cast<double>(kScreenshotMaxWidth) / device.w,
                                static_cast<double>(kScreenshotMaxHeight) / device.h);
  auto side = [&](std::uint32_t v) {
    return static_cast<std::uint32_t>(std::max(1.0, std::round(static_cast<double>(v) * ratio)));
  };
  return {side(device.w), side(device.h)};
}

Screenshot screenshot_from_capture(std::string_view bytes) {
  const auto declared = read_picture_size(bytes);
  if (!declared) return unchanged_png(bytes, {});
  // Both limits are checked before decode_rgb, so a header that claims a huge picture never
  // reaches allocation. Widening to 64 bits keeps w × h from overflowing.
  if (static_cast<std::uint64_t>(declared->w) * declared->h > kScreenshotMaxPixels ||
      decode_memory_bound(bytes).value_or(0) > kScreenshotMaxDecodeBytes)
    return unchanged_png(bytes, *declared);
  auto picture = decode_rgb(bytes);
  if (!picture) return unchanged_png(bytes, {});
  const PictureSize device = picture->size;
  const PictureSize target = screenshot_scaled_size(device);
  if (target != device) *picture = resize_triangle(*picture, target);
  auto jpeg = encode_jpeg(*picture, kScreenshotJpegQuality);
  // Encoding failed after a successful decode, so the reply keeps the decoded size rather than 0 ×
  // 0.
  if (!jpeg) return unchanged_png(bytes, device);
  return {base64_encode(*jpeg), device.w, device.h, "image/jpeg"};
}

Result<Screenshot> screenshot_android(std::string_view serial, const ToolTimeouts& timeouts) {
  auto adb = toolchain::find_adb();
  if (!adb) return fail("adb not found");
  platform::ProcessSpec spec;
  spec.argv = {adb->string(), "-s", std::string(serial), "exec-out", "screencap", "-p"};
  platform::RunOptions options;
  options.timeout = timeouts.tool;
  options.cancel = timeouts.cancel;
  options.raw_stdout = true;
  options.head_bytes = kScreencapMaxBytes;
  auto out = platform::run_process(spec, options);
  if (!out) return fail("screencap failed: " + out.error().text);
  if (out->ending == platform::Ending::TimedOut)
    return fail(AppError::timed_out("screencap failed: " + tool_timed_out("adb", timeouts.tool).text));
  if (out->ending == platform::Ending::Cancelled) return fail(AppError::cancelled("Cancelled"));
  if (out->stdout_omitted > 0)
    return fail(fmt::format("screencap failed: more than {} bytes of output", kScreencapMaxBytes));
  if (!out->status.success() || out->stdout_bytes.empty()) return fail("screencap failed: " + out->stderr_text);
  return screenshot_from_capture(out->stdout_bytes);
}

}  // namespace zorv::devices
