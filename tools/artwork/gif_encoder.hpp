#pragma once
// Writes an endlessly looping animated GIF with giflib. Each frame is stored as the rectangle
// that changed, with unchanged pixels in it left transparent, so the file stays small.
#include <cstdint>
#include <span>
#include <vector>

#include "gif_palette.hpp"

namespace veltor::tools {

struct IndexedFrame {
  std::vector<std::uint8_t> pixels;  // width x height palette indices, rows from the top
  int delay_cs;                      // how long it shows, in hundredths of a second
};

std::vector<std::uint8_t> encode_gif(int width, int height, const GifPalette& palette,
                                     std::span<const IndexedFrame> frames);

}  // namespace veltor::tools
