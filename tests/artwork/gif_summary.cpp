/*
 * summarise_gif decodes the file twice. The first pass gets the frame count and size. The second
 * replays the frames to collect corner transparency, the first and middle pictures, six samples
 * and the middle picture's opaque share. over_background flattens RGBA pictures onto the
 * background colour for PNG output.
 */
#include "gif_summary.hpp"

namespace veltor::testing {
namespace {

constexpr std::uint8_t kBackground[3] = {0x1c, 0x1c, 0x1e};
constexpr std::size_t kSamples = 6;

}  // namespace

GifSummary summarise_gif(std::span<const std::uint8_t> bytes) {
  GifSummary out;
  // The frame count and size are known only after decoding: a first pass without pictures.
  const DecodedGif shape = read_gif(bytes);
  // 150 frames give a middle of 75, and 149 give 74.
  const std::size_t count = shape.frames.size(), middle = count / 2;
  const std::size_t width = std::size_t(shape.width), height = std::size_t(shape.height);
  out.gif = read_gif(bytes, [&](std::size_t n, std::span<const std::uint8_t> rgba) {
    // For 512 by 512 pixels the corners are pixels 0, 511, 261632 and 262143.
    for (std::size_t corner : {std::size_t(0), width - 1, (height - 1) * width, height * width - 1})
      if (rgba[corner * 4 + 3] != 0) out.corners_clear = false;
    if (n == 0) out.first.assign(rgba.begin(), rgba.end());
    if (n == middle) out.middle.assign(rgba.begin(), rgba.end());
    // The stride count / 6 takes frames 0, 25, ... 125 of 150. Of 149 it takes 0, 24, ... 120, and
    // the cap of six stops frame 144.
    if (count >= kSamples && n % (count / kSamples) == 0 && out.samples.size() < kSamples)
      out.samples.emplace_back(rgba.begin(), rgba.end());
  });
  std::size_t opaque = 0;
  for (std::size_t i = 3; i < out.middle.size(); i += 4) opaque += out.middle[i] != 0;
  if (width * height > 0) out.middle_opaque_share = double(opaque) / double(width * height);
  return out;
}

// Lays the pictures out in one row, across times width pixels wide: pixel x of picture k on row y
// lands at column k*width + x. Any nonzero alpha keeps the colour unblended, transparent pixels
// take kBackground, and every output pixel is opaque.
std::vector<std::uint8_t> over_background(std::span<const std::vector<std::uint8_t>> pictures,
                                          int width, int height) {
  const std::size_t across = pictures.size();
  std::vector<std::uint8_t> out(across * width * height * 4);
  for (std::size_t k = 0; k < across; ++k) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = &pictures[k][(std::size_t(y) * width + x) * 4];
        std::uint8_t* q = &out[((std::size_t(y) * across + k) * width + x) * 4];
        for (int c = 0; c < 3; ++c) q[c] = p[3] ? p[c] : kBackground[c];
        q[3] = 255;
      }
    }
  }
  return out;
}

}  // namespace veltor::testing
