// Thinking: one brow raised, eyes glancing upwards, a doubtful mouth, and a fist under the
// chin whose raised finger taps it.
#include "face.hpp"
#include "parts.hpp"

namespace veltor::tools::faces {

void draw_thinking(cairo_t* cr, double t) {
  const Point c{256, 236};
  face_disc(cr, c, 204);

  // The eyes drift from one side to the other and back once a cycle, always looking up.
  const Point look{10 * wave(t, 1), -8};
  const double lift = 10 * (bump(t, 0.4, 1.2) + bump(t, 1.9, 2.7));
  brow(cr, {148, 148 - lift}, {218, 122 - lift}, -10);
  brow(cr, {292, 142}, {356, 150}, 3);
  eye(cr, {186, 200}, 24, 34, look);
  eye(cr, {322, 196}, 24, 34, look);

  mouth_curve(cr, {214, 330}, {316, 314}, 4);

  // Two taps of the finger against the chin.
  const double tap = bump(t, 0.6, 1.0) + bump(t, 1.1, 1.5) + bump(t, 2.1, 2.5);
  hand(cr, {208, 430}, -0.12, {258 + 6 * tap, 364 - 10 * tap});
}

}  // namespace veltor::tools::faces
