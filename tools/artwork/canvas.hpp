#pragma once
// A cairo image surface with its drawing context, and the colours the artwork uses.
#include <cairo.h>

#include <cstdint>
#include <span>
#include <vector>

namespace veltor::tools {

struct Colour {
  double r, g, b;
};

// 0xRRGGBB as a cairo colour.
constexpr Colour rgb(std::uint32_t hex) {
  return {double(hex >> 16 & 0xff) / 255, double(hex >> 8 & 0xff) / 255,
          double(hex & 0xff) / 255};
}

inline void set_colour(cairo_t* cr, Colour c, double alpha = 1) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// A transparent width x height ARGB surface; neither copyable nor movable.
class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Clears to transparent and resets the transformation and source.
  void clear();
  // The pixels as cairo keeps them: native-endian 0xAARRGGBB words, colour premultiplied.
  std::span<const std::uint32_t> argb();
  // RGBA bytes, rows from the top, alpha not premultiplied (what PNG wants).
  std::vector<std::uint8_t> straight_rgba();

 private:
  int width_, height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

}  // namespace veltor::tools
