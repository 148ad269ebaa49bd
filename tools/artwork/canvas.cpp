/*
 * Owns a cairo ARGB32 image surface and its context for the canvas's whole life, and hands out its
 * pixels either as cairo's premultiplied words or as straight-alpha RGBA bytes.
 */
#include "canvas.hpp"

#include <stdexcept>

namespace veltor::tools {

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
  // A failed surface shows up in the context's status. Both objects are released by hand here
  // because a throwing constructor never runs the destructor.
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
    throw std::runtime_error("cannot create a cairo surface");
  }
}

Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

void Canvas::clear() {
  cairo_identity_matrix(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr_);
  // OVER is restored so that later drawing composites normally instead of erasing.
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

std::span<const std::uint32_t> Canvas::argb() {
  cairo_surface_flush(surface_);
  // ARGB32 rows are whole 32-bit words, so the stride is always width * 4.
  const auto* data = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface_));
  // The span points straight into the surface memory, so it changes with the next drawing and ends
  // with the canvas.
  return {data, std::size_t(width_) * height_};
}

std::vector<std::uint8_t> Canvas::straight_rgba() {
  std::vector<std::uint8_t> out;
  out.reserve(std::size_t(width_) * height_ * 4);
  for (const std::uint32_t p : argb()) {
    const std::uint32_t a = p >> 24;
    const auto unmultiply = [a](std::uint32_t c) {
      // The division is rounded. For example, c = 64 and a = 128 give (16320 + 64) / 128 = 128.
      // Alpha 0 maps to 0 to avoid dividing by zero.
      return std::uint8_t(a == 0 ? 0 : (c * 255 + a / 2) / a);
    };
    out.push_back(unmultiply(p >> 16 & 0xff));
    out.push_back(unmultiply(p >> 8 & 0xff));
    out.push_back(unmultiply(p & 0xff));
    out.push_back(std::uint8_t(a));
  }
  return out;
}

}  // namespace veltor::tools
