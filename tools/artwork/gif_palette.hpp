#pragma once
// One colour table for a whole animation, and the mapping of drawn pixels onto it.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace veltor::tools {

// The table's last index marks a transparent pixel; the others hold colours.
constexpr std::uint8_t kTransparentIndex = 255;

class GifPalette {
 public:
  // Chooses up to 255 colours for the opaque pixels of the sample frames (cairo ARGB words)
  // with giflib's median-cut quantizer. Partly covered edge pixels are first laid over
  // `matte`, the colour the picture is meant to be shown on, so they blend into it.
  GifPalette(std::span<const std::span<const std::uint32_t>> samples, std::uint32_t matte);

  // Each pixel's nearest table index, or kTransparentIndex where less than half covered.
  void map(std::span<const std::uint32_t> argb, std::span<std::uint8_t> out);

  // 256 RGB triples; unused entries (and the transparent one) are black.
  const std::array<std::uint8_t, 256 * 3>& rgb() const { return rgb_; }

 private:
  std::uint32_t opaque_rgb(std::uint32_t argb) const;
  std::uint8_t nearest(std::uint32_t rgb) const;

  std::uint32_t matte_;
  int size_ = 0;
  std::array<std::uint8_t, 256 * 3> rgb_{};
  // Nearest index per 15-bit colour, filled on first use (-1 until then).
  std::vector<std::int16_t> cache_;
};

}  // namespace veltor::tools
