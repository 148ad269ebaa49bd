// Smiling face with three hearts: closed smiling eyes, a wide smile and pink cheeks; three
// hearts pop up around the head one after another, circle it beating, and shrink away
// before the cycle starts again.
#include <cmath>

#include "face.hpp"
#include "parts.hpp"

namespace veltor::tools::faces {

void draw_hearts(cairo_t* cr, double t) {
  const Point c{256, 272};
  face_disc(cr, c, 180);

  smiling_eye(cr, {196, 250}, 34, 26);
  smiling_eye(cr, {316, 250}, 34, 26);
  blush(cr, {164, 318}, 32, 20);
  blush(cr, {348, 318}, 32, 20);
  mouth_curve(cr, {196, 336}, {316, 336}, 40, 17);

  // Upper left, upper right and left of the head at the start, turning 50 degrees a cycle.
  const double starts[] = {-2.4, -0.55, 2.75};
  for (int k = 0; k < 3; ++k) {
    const double grow = ease(t, 0.1 + 0.25 * k, 0.4 + 0.25 * k);
    const double pop = grow + 0.25 * bump(t, 0.25 + 0.25 * k, 0.55 + 0.25 * k);  // overshoot
    const double shrink = 1 - ease(t, 2.55, 2.9);
    const double beat = 1 + 0.08 * wave(t, 6, 0.2 * k);
    const double size = 78 * pop * shrink * beat;
    const double angle = starts[k] + 0.87 * t / 3;
    const Point at{c.x + 206 * std::cos(angle), c.y + 206 * std::sin(angle)};
    heart(cr, at, size, 0.35 * std::sin(angle + kPi / 2));
  }
}

}  // namespace veltor::tools::faces
