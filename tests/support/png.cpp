/*
 * Writes PNG files by hand. Each chunk is its length, type, data and a CRC-32 of type plus data,
 * with all integers big-endian. Pixel rows, each led by a filter byte, are deflated with zlib into
 * one IDAT chunk placed between IHDR and IEND.
 */
#include "support/png.h"

#include <zlib.h>

#include <stdexcept>
#include <vector>

namespace zorv::testing {

namespace {

void put_u32(std::string& out, std::uint32_t v) {
  // Most significant byte first: 258 is written as 00 00 01 02.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void put_chunk(std::string& out, const char* type, const std::string& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  put_u32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

std::string make_png(std::uint32_t w, std::uint32_t h, int channels, const RowFiller& fill) {
  std::string ihdr;
  put_u32(ihdr, w);
  put_u32(ihdr, h);
  // Bit depth 8, colour type 6 (RGBA) for 4 channels and 2 (RGB) for any other count, then
  // compression, filter and interlace all 0.
  ihdr += std::string{8, static_cast<char>(channels == 4 ? 6 : 2), 0, 0, 0};

  z_stream z{};
  // Level 1 is zlib's fastest compression.
  if (deflateInit(&z, 1) != Z_OK) throw std::runtime_error("deflateInit");
  std::string idat;
  // Each row is one filter byte plus w × channels samples; w = 3 with 4 channels gives 13 bytes.
  std::vector<unsigned char> row(1 + static_cast<std::size_t>(w) * channels);
  std::vector<unsigned char> buf(1 << 16);
  auto pump = [&](int flush) {
    // deflate is called again as long as it fills the whole buffer, since a full buffer can mean
    // more output is still waiting.
    do {
      z.next_out = buf.data();
      z.avail_out = static_cast<uInt>(buf.size());
      deflate(&z, flush);
      idat.append(reinterpret_cast<const char*>(buf.data()), buf.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  for (std::uint32_t y = 0; y < h; ++y) {
    row[0] = 0;  // filter: none
    fill(y, row.data() + 1);
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    pump(Z_NO_FLUSH);
  }
  pump(Z_FINISH);
  deflateEnd(&z);

  std::string png = "\x89PNG\r\n\x1a\n";
  put_chunk(png, "IHDR", ihdr);
  put_chunk(png, "IDAT", idat);
  put_chunk(png, "IEND", "");
  return png;
}

std::string make_png_header_only(std::uint32_t w, std::uint32_t h) {
  std::string ihdr;
  put_u32(ihdr, w);
  put_u32(ihdr, h);
  ihdr += std::string{8, 6, 0, 0, 0};
  std::string png = "\x89PNG\r\n\x1a\n";
  put_chunk(png, "IHDR", ihdr);
  put_chunk(png, "IEND", "");
  return png;
}

std::string make_flat_png(std::uint32_t w, std::uint32_t h, int channels) {
  // Channels 0, 1 and 2 get 40, 80 and 120, and a fourth channel gets 255.
  return make_png(w, h, channels, [w, channels](std::uint32_t, unsigned char* row) {
    for (std::uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) row[x * channels + c] = static_cast<unsigned char>(c == 3 ? 255 : 40 * (c + 1));
  });
}

}  // namespace zorv::testing
