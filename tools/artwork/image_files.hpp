#pragma once
// PNG and ICO encoders for the icon files (zlib does the deflate).
#include <cstdint>
#include <span>
#include <vector>

namespace veltor::tools {

// An 8-bit RGBA PNG (colour type 6, no interlace), every row unfiltered.
std::vector<std::uint8_t> encode_png(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                     std::uint32_t height);

// An ICO container holding one PNG image of the given size (256 is written as 0).
std::vector<std::uint8_t> encode_ico(std::span<const std::uint8_t> png, std::uint32_t width,
                                     std::uint32_t height);

}  // namespace veltor::tools
