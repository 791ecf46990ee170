#pragma once
// PNG files made by tests and benchmarks: any size, rows from a callback, compressed quickly.
#include <cstdint>
#include <functional>
#include <string>

namespace zorv::testing {

// Fills one row of w × channels bytes for row y.
using RowFiller = std::function<void(std::uint32_t y, unsigned char* row)>;

// An 8-bit PNG with 3 (RGB) or 4 (RGBA) channels.
std::string make_png(std::uint32_t w, std::uint32_t h, int channels, const RowFiller& fill);
// Only the signature, an IHDR declaring w × h (RGBA) and IEND: a header that claims any size.
std::string make_png_header_only(std::uint32_t w, std::uint32_t h);
// Every pixel the same colour.
std::string make_flat_png(std::uint32_t w, std::uint32_t h, int channels = 4);

}  // namespace zorv::testing
