#include "padlock.hpp"

#include <algorithm>
#include <cmath>

namespace veltor::tools {
namespace {

struct Rgb {
  double r, g, b;
};
constexpr Rgb kGreen{0x00, 0xdd, 0x82};
constexpr Rgb kFace{0x1c, 0x1c, 0x1e};

// Geometry on the 256-unit square.
struct RoundRect {
  double x0, y0, x1, y1, radius;
  bool contains(double x, double y) const {
    const double cx = std::clamp(x, x0 + radius, x1 - radius);
    const double cy = std::clamp(y, y0 + radius, y1 - radius);
    return std::hypot(x - cx, y - cy) <= radius;
  }
};
constexpr RoundRect kBody{44, 116, 212, 236, 30};
constexpr RoundRect kFaceArea{58, 130, 198, 222, 18};

// The shackle's centre line: a half circle over two legs, the left one lifted out of the
// body (the padlock is open), the right one running down into it.
constexpr double kShackleX = 128, kShackleY = 76, kShackleRadius = 46, kShackleHalfWidth = 11;
constexpr double kLeftLegEnd = 98, kRightLegEnd = 130;

bool in_shackle(double x, double y) {
  if (y <= kShackleY)
    return std::abs(std::hypot(x - kShackleX, y - kShackleY) - kShackleRadius) <=
           kShackleHalfWidth;
  const bool left = std::abs(x - (kShackleX - kShackleRadius)) <= kShackleHalfWidth;
  const bool right = std::abs(x - (kShackleX + kShackleRadius)) <= kShackleHalfWidth;
  return (left && y <= kLeftLegEnd) || (right && y <= kRightLegEnd);
}

// The diagonal bar across the face, from lower left to upper right, with round ends.
constexpr double kBarX0 = 90, kBarY0 = 198, kBarX1 = 166, kBarY1 = 154, kBarHalfWidth = 10;

bool in_bar(double x, double y) {
  const double dx = kBarX1 - kBarX0, dy = kBarY1 - kBarY0;
  const double t = std::clamp(((x - kBarX0) * dx + (y - kBarY0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - (kBarX0 + t * dx), y - (kBarY0 + t * dy)) <= kBarHalfWidth;
}

// The colour at one point, or null where the picture is transparent.
const Rgb* colour_at(double x, double y) {
  if (kBody.contains(x, y)) {
    if (kFaceArea.contains(x, y) && !in_bar(x, y)) return &kFace;
    return &kGreen;
  }
  return in_shackle(x, y) ? &kGreen : nullptr;
}

}  // namespace

std::vector<std::uint8_t> draw_padlock(int size) {
  // 4 x 4 samples a pixel smooth the edges; alpha is the covered share and the colour the mean
  // of the covered samples, so edges keep their colour (straight alpha).
  constexpr int kSamples = 4;
  const double unit = 256.0 / size;
  std::vector<std::uint8_t> rgba(std::size_t(size) * size * 4, 0);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      Rgb sum{0, 0, 0};
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = (px + (sx + 0.5) / kSamples) * unit;
          const double y = (py + (sy + 0.5) / kSamples) * unit;
          if (const Rgb* c = colour_at(x, y)) {
            sum = {sum.r + c->r, sum.g + c->g, sum.b + c->b};
            ++covered;
          }
        }
      }
      if (covered == 0) continue;
      std::uint8_t* p = &rgba[(std::size_t(py) * size + px) * 4];
      p[0] = std::uint8_t(std::lround(sum.r / covered));
      p[1] = std::uint8_t(std::lround(sum.g / covered));
      p[2] = std::uint8_t(std::lround(sum.b / covered));
      p[3] = std::uint8_t(std::lround(255.0 * covered / (kSamples * kSamples)));
    }
  }
  return rgba;
}

}  // namespace veltor::tools
