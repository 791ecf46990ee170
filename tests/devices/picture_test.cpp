/*
 * Tests picture handling: a banded triangle resize compared with one whole-image resize done by
 * the stb resizer, PNG size read from the header alone, decoding with an empty first image data
 * chunk, the decode memory estimate, and JPEG size limits. The stb implementation is compiled
 * statically into this test only as a reference, with its warnings silenced. The pattern helper
 * fills pictures whose channels change along rows, columns and diagonals, so rows placed at the
 * wrong offset change the output.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "devices/picture.h"
#include "support/png.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace zorv::devices {
namespace {

// Diagonal stripes and gradients: a band placed a row off would show at once.
RgbPicture pattern(PictureSize size) {
  RgbPicture p;
  p.size = size;
  p.pixels.resize(static_cast<std::size_t>(size.w) * size.h * 3);
  for (std::uint32_t y = 0; y < size.h; ++y)
    for (std::uint32_t x = 0; x < size.w; ++x) {
      unsigned char* px = &p.pixels[(static_cast<std::size_t>(y) * size.w + x) * 3];
      // Red alternates in diagonal stripes 7 pixels wide, green rises from 0 at the top row, and
      // blue mixes x and y so that neighbouring rows differ.
      px[0] = static_cast<unsigned char>(((x + y) / 7) % 2 ? 255 : 0);
      px[1] = static_cast<unsigned char>(y * 255 / size.h);
      px[2] = static_cast<unsigned char>((x * 31 + y * 17) % 256);
    }
  return p;
}

TEST(Picture, BandedResizeMatchesOneWholeResize) {
  // Covers phone-sized shrinks, a one-column shrink (481 to 480) and a short wide picture.
  const std::pair<PictureSize, PictureSize> cases[] = {
      {{1080, 2400}, {480, 1067}}, {{481, 1000}, {480, 998}}, {{1440, 3200}, {480, 1067}}, {{600, 300}, {480, 240}}};
  for (const auto& [from, to] : cases) {
    SCOPED_TRACE(std::to_string(from.w) + "x" + std::to_string(from.h));
    const RgbPicture in = pattern(from);
    const RgbPicture banded = resize_triangle(in, to);
    std::vector<unsigned char> whole(static_cast<std::size_t>(to.w) * to.h * 3);
    // Strides of 0 tell stb that the rows are tightly packed; the call uses a triangle filter,
    // clamped edges and linear colour, the same settings the banded resize is compared against.
    ASSERT_TRUE(stbir_resize_uint8_generic(in.pixels.data(), static_cast<int>(from.w), static_cast<int>(from.h), 0,
                                           whole.data(), static_cast<int>(to.w), static_cast<int>(to.h), 0, 3,
                                           STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
                                           STBIR_COLORSPACE_LINEAR, nullptr));
    ASSERT_EQ(banded.size, to);
    ASSERT_EQ(banded.pixels.size(), whole.size());
    int worst = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) worst = std::max(worst, std::abs(banded.pixels[i] - whole[i]));
    // Rounding between bands may move a channel value by at most 1.
    EXPECT_LE(worst, 1);
  }
}

TEST(Picture, SizeComesFromThePngHeaderOnly) {
  // Builds the 8-byte signature, the IHDR length and type, and then width and height as 4-byte
  // big-endian fields, nothing more.
  const std::string header = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + std::string("\0\0\x04\x38\0\0\x09\x60", 8);
  EXPECT_EQ(read_picture_size(header), (PictureSize{1080, 2400}));
  // Cut one byte short of the height field, the header yields no size.
  EXPECT_EQ(read_picture_size(header.substr(0, 23)), std::nullopt);
  EXPECT_EQ(read_picture_size("GIF89a" + header.substr(6)), std::nullopt);
  // A declared width and height of zero give no size.
  EXPECT_EQ(read_picture_size(header.substr(0, 16) + std::string(8, '\0')), std::nullopt);
  // A header alone has no image data, so decoding fails.
  EXPECT_EQ(decode_rgb(header), std::nullopt);
}

// An IDAT chunk may be empty, also the first: the picture decodes as without it.
TEST(Picture, AnEmptyFirstImageDataChunkDecodes) {
  const std::string png = testing::make_flat_png(3, 2, 3);
  // The 8-byte PNG signature plus the IHDR chunk: 4 bytes of length, 4 of type, 13 of data and 4
  // of CRC.
  constexpr std::size_t kAfterHeader = 8 + 12 + 13;
  // A zero-length IDAT chunk with its CRC, inserted right after IHDR.
  const std::string empty_idat("\0\0\0\0IDAT\x35\xaf\x06\x1e", 12);
  const std::string with_empty = png.substr(0, kAfterHeader) + empty_idat + png.substr(kAfterHeader);
  const auto plain = decode_rgb(png);
  const auto decoded = decode_rgb(with_empty);
  ASSERT_TRUE(plain && decoded);
  EXPECT_EQ(decoded->size, plain->size);
  EXPECT_EQ(decoded->pixels, plain->pixels);
  // A 3×2 picture with 3 bytes per pixel holds 18 bytes.
  EXPECT_EQ(decoded->pixels.size(), 18u);
}

TEST(Picture, DecodeMemoryBoundGrowsWithTheDeclaredPicture) {
  // Input that is not a PNG gives no estimate.
  EXPECT_EQ(decode_memory_bound("not a png"), std::nullopt);
  const auto phone = decode_memory_bound(testing::make_png_header_only(1080, 2400));
  const auto huge = decode_memory_bound(testing::make_png_header_only(10000, 10000));
  ASSERT_TRUE(phone && huge);
  // A 1080×2400 picture stays under 64 MiB, while 10000×10000 exceeds 1 GiB.
  EXPECT_LT(*phone, std::uint64_t{64} << 20);
  EXPECT_GT(*huge, std::uint64_t{1} << 30);
}

TEST(Picture, JpegRefusesSidesBeyondItsLimit) {
  RgbPicture tall;
  tall.size = {1, 70000};
  tall.pixels.assign(70000 * 3, 128);
  // A side of 70000 is past the 65535 that a JPEG header can store, so encoding returns nothing;
  // an empty picture fails too.
  EXPECT_EQ(encode_jpeg(tall, 62), std::nullopt);
  EXPECT_EQ(encode_jpeg(RgbPicture{}, 62), std::nullopt);
  RgbPicture one;
  one.size = {1, 1};
  one.pixels = {1, 2, 3};
  EXPECT_TRUE(encode_jpeg(one, 62).has_value());
}

}  // namespace
}  // namespace zorv::devices
