#pragma once
// The picture work behind device screenshots: PNG in, RGB pixels, a
// triangle-filter downscale, baseline JPEG out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::devices {

struct PictureSize {
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  bool operator==(const PictureSize&) const = default;
};

struct RgbPicture {
  PictureSize size;
  std::vector<unsigned char> pixels;  // w × h × 3, rows top to bottom
};

// The size a PNG file declares, read from its header only; nothing when it is not a PNG.
std::optional<PictureSize> read_picture_size(std::string_view file);
// An upper bound of the memory decode_rgb takes for this PNG, from its size, its header and the
// declared picture; nothing when it is not a PNG.
std::optional<std::uint64_t> decode_memory_bound(std::string_view file);
// The whole picture as RGB (alpha dropped); nothing when it does not decode.
std::optional<RgbPicture> decode_rgb(std::string_view file);
// Resamples with a triangle filter to exactly `to`.
RgbPicture resize_triangle(const RgbPicture& from, PictureSize to);
// A baseline JFIF JPEG, 1×1 sampling on all three components; nothing when libjpeg refuses (a side
// of 0 or beyond its limit).
std::optional<std::string> encode_jpeg(const RgbPicture& picture, int quality);

}  // namespace zorv::devices
