#include "devices/picture.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <jpeglib.h>

// The image libraries are single headers; their implementations live here, private to this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace zorv::devices {

namespace {

// Up to this many threads resample one picture, each a band of at least this many output rows.
constexpr std::uint32_t kResizeThreads = 4;
constexpr std::uint32_t kRowsPerBand = 128;

const stbi_uc* bytes_of(std::string_view file) { return reinterpret_cast<const stbi_uc*>(file.data()); }

// libjpeg reports a fatal error by calling error_exit, which must not return: jump back out.
struct JpegErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

[[noreturn]] void jpeg_error_exit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

void jpeg_quiet(j_common_ptr) {}

// Plain C style on purpose: longjmp skips destructors, so nothing here owns a C++ object.
bool compress_rgb(const unsigned char* rgb, JDIMENSION w, JDIMENSION h, int quality, unsigned char** out,
                  unsigned long* out_size) {
  jpeg_compress_struct cinfo;
  JpegErrors errors;
  cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = jpeg_error_exit;
  errors.mgr.output_message = jpeg_quiet;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, out_size);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  for (int c = 0; c < 3; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t stride = static_cast<std::size_t>(w) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(rgb + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::optional<PictureSize> read_picture_size(std::string_view file) {
  // Read here rather than by stb, which refuses to even report a size beyond its own limits.
  constexpr std::string_view signature = "\x89PNG\r\n\x1a\n";
  if (file.size() < 24 || !file.starts_with(signature) || file.substr(12, 4) != "IHDR") return std::nullopt;
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(file[at + i]);
    return v;
  };
  const PictureSize size{be32(16), be32(20)};
  if (size.w == 0 || size.h == 0) return std::nullopt;
  return size;
}

namespace {

std::uint32_t be32(std::string_view file, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(file[at + i]);
  return v;
}

// The PNG without its empty IDAT chunks, when it has one: stb copies a chunk's data into its buffer
// with memcpy even when the first chunk is empty and there is no buffer yet. An empty chunk adds
// nothing to the image data.
std::optional<std::string> without_empty_idat(std::string_view file) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint64_t next = std::uint64_t{at} + 12 + be32(file, at);
    if (next > file.size()) break;
    if (be32(file, at) == 0 && file.substr(at + 4, 4) == "IDAT") {
      if (!out) out.emplace();
      out->append(file.substr(copied, at - copied));
      copied = static_cast<std::size_t>(next);
    }
    at = static_cast<std::size_t>(next);
  }
  if (out) out->append(file.substr(copied));
  return out;
}

}  // namespace

std::optional<std::uint64_t> decode_memory_bound(std::string_view file) {
  const auto size = read_picture_size(file);
  if (!size || file.size() < 29) return std::nullopt;
  const std::uint64_t bits = static_cast<unsigned char>(file[24]);
  std::uint64_t channels = 4;  // an unknown colour type is refused by the decoder; assume the most
  switch (file[25]) {
    case 0: channels = 1; break;  // grey
    case 2: channels = 3; break;  // RGB
    case 3: channels = 1; break;  // palette indices
    case 4: channels = 2; break;  // grey and alpha
    default: break;
  }
  const std::uint64_t w = size->w, h = size->h, px = w * h;
  const std::uint64_t sample = bits > 8 ? 2 : 1;
  // The compressed data gathered (its buffer grows by doubling), the inflated rows with their filter
  // bytes (and those of the seven interlace passes), then at most two pictures of up to four channels
  // side by side while they are de-filtered, expanded and converted, and the RGB result with our copy.
  const std::uint64_t raw = h * (1 + (w * channels * bits + 7) / 8) + 8 * h + 64;
  return 2 * std::uint64_t{file.size()} + raw + px * (2 * 4 * sample + 3 * sample + 3);
}

std::optional<RgbPicture> decode_rgb(std::string_view file) {
  const std::optional<std::string> cleaned = without_empty_idat(file);
  if (cleaned) file = *cleaned;
  if (file.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  int w = 0, h = 0, n = 0;
  stbi_uc* data = stbi_load_from_memory(bytes_of(file), static_cast<int>(file.size()), &w, &h, &n, 3);
  if (!data) return std::nullopt;
  RgbPicture p;
  p.size = {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
  p.pixels.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  stbi_image_free(data);
  return p;
}

RgbPicture resize_triangle(const RgbPicture& from, PictureSize to) {
  RgbPicture out;
  out.size = to;
  const std::size_t out_stride = static_cast<std::size_t>(to.w) * 3;
  out.pixels.resize(out_stride * to.h);
  const float x_scale = static_cast<float>(to.w) / static_cast<float>(from.size.w);
  const float y_scale = static_cast<float>(to.h) / static_cast<float>(from.size.h);
  // Bands of output rows are resampled side by side: each band reads the input rows it needs, and
  // its offset places it where the whole picture's resize would. The stored values are resampled
  // as they are (no gamma conversion), as the usual image crates do.
  auto band = [&](std::uint32_t y0, std::uint32_t y1) {
    stbir_resize_subpixel(from.pixels.data(), static_cast<int>(from.size.w), static_cast<int>(from.size.h), 0,
                          out.pixels.data() + out_stride * y0, static_cast<int>(to.w), static_cast<int>(y1 - y0), 0,
                          STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                          STBIR_FILTER_TRIANGLE, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr, x_scale,
                          y_scale, 0.0f, static_cast<float>(y0));
  };
  const std::uint32_t bands = std::clamp<std::uint32_t>(to.h / kRowsPerBand, 1, kResizeThreads);
  std::vector<std::thread> helpers;
  std::uint32_t b = 1;
  try {
    for (; b < bands; ++b) helpers.emplace_back(band, to.h * b / bands, to.h * (b + 1) / bands);
  } catch (const std::system_error&) {
    band(to.h * b / bands, to.h);  // no thread to be had: the rest here
  }
  band(0, to.h / bands);
  for (auto& t : helpers) t.join();
  return out;
}

std::optional<std::string> encode_jpeg(const RgbPicture& picture, int quality) {
  if (picture.size.w == 0 || picture.size.h == 0 || picture.size.w > 65535 || picture.size.h > 65535)
    return std::nullopt;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = compress_rgb(picture.pixels.data(), picture.size.w, picture.size.h, quality, &buffer, &size);
  std::optional<std::string> out;
  if (ok && buffer) out.emplace(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

}  // namespace zorv::devices
