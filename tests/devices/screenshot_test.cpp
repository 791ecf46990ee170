/*
 * Tests the Android screenshot path: picture size scaling, base64 encoding, and screenshot_android
 * turning a capture from a faked adb into either a re-encoded JPEG or the unchanged PNG. The
 * helpers unbase64 and read_jpeg decode the result again, so the assertions check the bytes
 * actually produced: dimensions, JFIF header, baseline coding, chroma sampling and the centre
 * pixel colour. The device tests write a PNG, point FAKE_SCREENCAP at it and check the adb command
 * line the sandbox recorded. screenshot_from_capture is tested directly on output that cannot or
 * should not be decoded.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <csetjmp>

#include <jpeglib.h>
#include <sodium.h>

#include "android_sandbox.h"
#include "devices/screenshot.h"
#include "support/png.h"

namespace zorv::devices {
namespace {

using namespace std::chrono_literals;
using testing::AndroidSandbox;
using testing::FakeCall;
using testing::ScopedEnv;

// Decodes standard padded base64 with libsodium. The output buffer is as large as the input, which
// always holds the shorter decoded bytes. On bad input it returns a marker string instead of
// throwing, so the following comparison fails with a readable value.
std::string unbase64(const std::string& b64) {
  std::string bin(b64.size(), '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bin.data()), bin.size(), b64.data(), b64.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return "<not base64>";
  bin.resize(len);
  return bin;
}

// What read_jpeg learns from one JPEG. ok stays false when libjpeg reported an error, and every
// other field then keeps its zero default.
struct JpegFacts {
  bool ok = false;
  unsigned w = 0, h = 0;
  int components = 0;
  bool jfif = false, progressive = false;
  // Sampling factors of the first three components. All of them at 1 means chroma is stored at
  // full resolution.
  int h_samp[3] = {}, v_samp[3] = {};
  // RGB of the decoded pixel at half height and half width.
  unsigned char centre[3] = {};
};

// libjpeg passes error_exit only a pointer to the jpeg_error_mgr. Because it is the first member
// here, the handler can cast that pointer back to reach the jump buffer.
struct ErrorJump {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

JpegFacts read_jpeg(const std::string& bytes) {
  JpegFacts f;
  jpeg_decompress_struct cinfo;
  ErrorJump err;
  cinfo.err = jpeg_std_error(&err.mgr);
  // The default error_exit ends the process; jumping back instead lets a bad JPEG fail a single
  // assertion.
  err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorJump*>(c->err)->jump, 1); };
  // setjmp returns nonzero only when the handler jumps back. The decoder is then destroyed and an
  // all-default JpegFacts with ok false is returned.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return JpegFacts{};
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  f.w = cinfo.image_width;
  f.h = cinfo.image_height;
  f.components = cinfo.num_components;
  f.jfif = cinfo.saw_JFIF_marker;
  f.progressive = cinfo.progressive_mode;
  for (int c = 0; c < 3 && c < cinfo.num_components; ++c) {
    f.h_samp[c] = cinfo.comp_info[c].h_samp_factor;
    f.v_samp[c] = cinfo.comp_info[c].v_samp_factor;
  }
  // RGB output gives the centre sample in the channel order the test compares against.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  std::vector<unsigned char> row(static_cast<std::size_t>(cinfo.output_width) * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = row.data();
    // output_scanline is read before the call because jpeg_read_scanlines advances it. For a
    // 480x1067 picture, row 533 is sampled at column 240, bytes 720 to 722.
    const unsigned y = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &r, 1);
    if (y == cinfo.output_height / 2)
      for (int c = 0; c < 3; ++c) f.centre[c] = row[(cinfo.output_width / 2) * 3 + c];
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  f.ok = true;
  return f;
}

// The expected sizes follow one rule. A picture at most 480 wide is kept; otherwise it is scaled
// to width 480, or to height 8192 if that would still be taller, rounding to nearest and never
// below 1. For 1080x2400, 2400*480/1080 is 1066.7, so 1067. For 481x100000, 481*8192/100000 is
// 39.4, so 39. For 100000x10, 0.048 becomes 1.
TEST(Screenshot, ScaledSizes) {
  struct Case {
    PictureSize device, scaled;
  };
  const Case cases[] = {
      {{1080, 2400}, {480, 1067}}, {{481, 1000}, {480, 998}},   {{481, 100000}, {39, 8192}},
      {{480, 800}, {480, 800}},    {{720, 20000}, {295, 8192}}, {{479, 70000}, {479, 70000}},
      {{100000, 10}, {480, 1}},    {{1, 1}, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.device.w) + "x" + std::to_string(c.device.h));
    EXPECT_EQ(screenshot_scaled_size(c.device), c.scaled);
  }
}

// Empty input gives empty output, and every other case is padded to a multiple of four with '='.
// The last case checks that the alphabet uses '+' and '/'.
TEST(Screenshot, Base64IsStandardWithPadding) {
  const std::pair<std::string, std::string> cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="}};
  for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(in), out) << in;
}

// A picture with a known colour in the middle, so channel order mistakes show.
std::string test_png(std::uint32_t w, std::uint32_t h, int channels) {
  // Every pixel gets the same colour, so any pixel of the scaled picture should stay near it. With
  // four channels the alpha is zero.
  return testing::make_png(w, h, channels, [w, channels](std::uint32_t, unsigned char* row) {
    for (std::uint32_t x = 0; x < w; ++x) {
      unsigned char* p = row + static_cast<std::size_t>(x) * channels;
      p[0] = 200, p[1] = 100, p[2] = 30;
      if (channels == 4) p[3] = 0;  // transparent: alpha must be ignored, not blended
    }
  });
}

TEST(Screenshot, PicturesFromTheDevice) {
  struct Case {
    std::uint32_t w, h;
    int channels;
    std::uint32_t jpeg_w, jpeg_h;  // 0: the PNG comes back unchanged
  };
  // The JPEG sizes follow the ScaledSizes rule: 481x20000 gives 481*8192/20000 = 197 wide.
  // 479x70000 is narrow enough to come back as the original PNG.
  const Case cases[] = {
      {1080, 2400, 4, 480, 1067}, {481, 1000, 3, 480, 998}, {481, 20000, 3, 197, 8192},
      {480, 800, 4, 480, 800},    {479, 70000, 3, 0, 0},
  };
  AndroidSandbox android({"adb"});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const auto file = android.scratch() / "frame.png";
    const std::string png = test_png(c.w, c.h, c.channels);
    testing::write_file(file, png);
    ScopedEnv frame("FAKE_SCREENCAP", file.string());
    auto shot = screenshot_android("emulator-5554");
    ASSERT_TRUE(shot) << shot.error().text;
    // w and h report the device's size, not the scaled JPEG's.
    EXPECT_EQ(shot->w, c.w);
    EXPECT_EQ(shot->h, c.h);
    if (c.jpeg_w == 0) {
      EXPECT_EQ(shot->mime, "image/png");
      EXPECT_TRUE(unbase64(shot->b64) == png);
      continue;
    }
    EXPECT_EQ(shot->mime, "image/jpeg");
    const auto jpeg = read_jpeg(unbase64(shot->b64));
    ASSERT_TRUE(jpeg.ok);
    EXPECT_EQ(jpeg.w, c.jpeg_w);
    EXPECT_EQ(jpeg.h, c.jpeg_h);
    EXPECT_EQ(jpeg.components, 3);
    EXPECT_TRUE(jpeg.jfif);
    EXPECT_FALSE(jpeg.progressive);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(jpeg.h_samp[i], 1);
      EXPECT_EQ(jpeg.v_samp[i], 1);
    }
    // JPEG is lossy, so each channel of the centre may drift by up to 6 from 200, 100 and 30.
    EXPECT_NEAR(jpeg.centre[0], 200, 6);
    EXPECT_NEAR(jpeg.centre[1], 100, 6);
    EXPECT_NEAR(jpeg.centre[2], 30, 6);
  }
  // Only the first recorded call is checked; every iteration uses the same serial.
  EXPECT_EQ(android.calls().at(0), (FakeCall{"adb", {"-s", "emulator-5554", "exec-out", "screencap", "-p"}}));
}

// Capture output that is not a PNG comes back base64-encoded, with size 0x0 and the PNG mime type.
TEST(Screenshot, OutputThatIsNoPictureComesBackAsItWas) {
  const std::string text = "Error: could not take screenshot\n";
  EXPECT_EQ(Json(screenshot_from_capture(text)),
            Json({{"b64", base64_encode(text)}, {"w", 0}, {"h", 0}, {"mime", "image/png"}}));
  // A header may claim anything: a gigapixel picture is not decoded but sent back with its size.
  const std::string huge = testing::make_png_header_only(40000, 40000);
  EXPECT_EQ(Json(screenshot_from_capture(huge)),
            Json({{"b64", base64_encode(huge)}, {"w", 40000}, {"h", 40000}, {"mime", "image/png"}}));
  // Under the pixel limit, but its decoding would take more than its share of memory: sent back too.
  const std::string flat = testing::make_flat_png(5000, 5000);
  EXPECT_EQ(Json(screenshot_from_capture(flat)),
            Json({{"b64", base64_encode(flat)}, {"w", 5000}, {"h", 5000}, {"mime", "image/png"}}));
  // A header that fits but a body that does not decode: no size.
  const std::string truncated = testing::make_png_header_only(100, 100);
  // Its header names 100x100, yet w is 0. A body that fails to decode loses the header's size,
  // unlike the huge and flat pictures above, which were never decoded.
  EXPECT_EQ(screenshot_from_capture(truncated).w, 0u);
}

// Once adb is found, every failure text starts with "screencap failed: " followed by adb's stderr,
// which may be empty, as with /dev/null.
TEST(Screenshot, FailuresOfAdb) {
  {
    AndroidSandbox android({});
    EXPECT_EQ(screenshot_android("emulator-5554").error().text, "adb not found");
  }
  AndroidSandbox android({"adb"});
  EXPECT_EQ(screenshot_android("emulator-9999").error().text, "screencap failed: adb: device 'emulator-9999' not found\n");
  {
    ScopedEnv empty("FAKE_SCREENCAP", "/dev/null");
    EXPECT_EQ(screenshot_android("emulator-5554").error().text, "screencap failed: ");
  }
  {
    ScopedEnv hang("FAKE_ADB_HANG", (android.scratch() / "pids").string());
    // With all three limits at one second, the hanging adb ends the call as TimedOut rather than
    // blocking the test.
    auto r = screenshot_android("emulator-5554", {1s, 1s, 1s});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, AppError::Kind::TimedOut);
    EXPECT_EQ(r.error().text, "screencap failed: adb timed out after 1 s");
  }
}

// Without FAKE_SCREENCAP the sandbox answers with a recorded capture. Its 1080x2400 size scales to
// 480x1067, as in ScaledSizes.
TEST(Screenshot, RecordedScreencapIsAFullHdPhone) {
  AndroidSandbox android({"adb"});
  auto shot = screenshot_android("emulator-5554");
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->w, 1080u);
  EXPECT_EQ(shot->h, 2400u);
  EXPECT_EQ(shot->mime, "image/jpeg");
  const auto jpeg = read_jpeg(unbase64(shot->b64));
  EXPECT_EQ(jpeg.w, 480u);
  EXPECT_EQ(jpeg.h, 1067u);
}

}  // namespace
}  // namespace zorv::devices
