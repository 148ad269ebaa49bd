// Confused face: brows at odds, eyes darting from side to side, a wavering mouth, and a
// question mark that pops up over the head, bobs and goes again.
#include "face.hpp"
#include "parts.hpp"

namespace veltor::tools::faces {
namespace {

void question_mark(cairo_t* cr, Point at, double scale, double tilt) {
  if (scale <= 0.02) return;
  cairo_save(cr);
  cairo_translate(cr, at.x, at.y);
  cairo_rotate(cr, tilt);
  cairo_scale(cr, scale, scale);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, -22, 24, kPi * 1.05, kPi * 2.35);
  cairo_line_to(cr, 0, 14);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 17);
  set_colour(cr, kWhite);
  cairo_stroke(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 42, 10.5, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace

void draw_confused(cairo_t* cr, double t) {
  const Point c{256, 270};
  face_disc(cr, c, 196);

  const double raise = 10 * (bump(t, 0.2, 1.3) + bump(t, 1.6, 2.7));
  brow(cr, {134, 172 - raise}, {210, 158 - raise}, -8);
  brow(cr, {304, 164}, {378, 184}, 4);
  const Point look{11 * wave(t, 2), 0};
  eye(cr, {186, 234}, 24, 31, look);
  eye(cr, {322, 236}, 24, 31, look);

  // The mouth, lower on the right, always wavers; its wave rolls from side to side.
  const double w = 8 * wave(t, 2, 0.25);
  cairo_move_to(cr, 198, 350);
  cairo_curve_to(cr, 228, 330 + w, 272, 392 - w, 316, 368);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 16);
  set_colour(cr, kFeature);
  cairo_stroke(cr);

  const double scale = ease(t, 0.3, 0.55) + 0.2 * bump(t, 0.45, 0.75) - ease(t, 2.5, 2.8);
  question_mark(cr, {430, 86 + 8 * wave(t, 3)}, scale * 1.25, 0.25 + 0.12 * wave(t, 2));
}

}  // namespace veltor::tools::faces
