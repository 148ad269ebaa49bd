#pragma once
// What the checks want to know of one animated face, gathered in one replay of the file.
#include <cstdint>
#include <span>
#include <vector>

#include "gif_reader.hpp"

namespace veltor::testing {

struct GifSummary {
  DecodedGif gif;
  bool corners_clear = true;            // all four corner pixels transparent in every frame
  std::vector<std::uint8_t> first, middle;  // RGBA of frame 0 and of the middle frame
  std::vector<std::vector<std::uint8_t>> samples;  // six frames spread over the cycle
  double middle_opaque_share = 0;       // of the middle frame's pixels
};

GifSummary summarise_gif(std::span<const std::uint8_t> bytes);

// The RGBA pictures laid over the page's background colour, side by side.
std::vector<std::uint8_t> over_background(std::span<const std::vector<std::uint8_t>> pictures,
                                          int width, int height);

}  // namespace veltor::testing
