// Pleading face: big glistening eyes brimming with tears, brows raised at the middle, a
// small trembling frown.
#include <cmath>

#include "face.hpp"
#include "parts.hpp"

namespace veltor::tools::faces {
namespace {

constexpr Colour kTear = rgb(0x8fd3ff);

void pleading_eye(cairo_t* cr, Point c, double t, double phase) {
  constexpr double rx = 50, ry = 58;
  cairo_save(cr);
  cairo_translate(cr, c.x, c.y);
  cairo_save(cr);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr);
  set_colour(cr, kFeature);
  cairo_fill_preserve(cr);
  cairo_clip(cr);
  // The tears along the lower lid well up and ease back.
  const double swell = 0.75 + 0.25 * wave(t, 2, phase);
  cairo_save(cr);
  cairo_translate(cr, 0, ry * 1.02);
  cairo_scale(cr, rx * 0.95, ry * 0.42 * swell);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr);
  set_colour(cr, kTear);
  cairo_fill(cr);
  cairo_restore(cr);

  // Two glints that shimmer in small circles.
  const double a = 2 * kPi * 2 * t / 3 + phase;
  cairo_new_sub_path(cr);
  cairo_arc(cr, c.x - 15 + 3 * std::cos(a), c.y - 20 + 3 * std::sin(a), 18, 0, 2 * kPi);
  set_colour(cr, kWhite);
  cairo_fill(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, c.x + 16 - 2 * std::cos(a), c.y + 8 - 2 * std::sin(a), 8, 0, 2 * kPi);
  cairo_fill(cr);
}

}  // namespace

void draw_pleading(cairo_t* cr, double t) {
  const Point c{256, 256};
  face_disc(cr, c, 206);

  const double lift = 5 * wave(t, 2);
  brow(cr, {118, 166}, {198, 134 - lift}, -8);
  brow(cr, {314, 134 - lift}, {394, 166}, -8);
  pleading_eye(cr, {182, 244}, t, 0);
  pleading_eye(cr, {330, 244}, t, 0.5);

  const double quiver = 3 * wave(t, 10);
  mouth_curve(cr, {222, 372 + quiver / 2}, {290, 372 - quiver / 2}, -14 + quiver);
}

}  // namespace veltor::tools::faces
