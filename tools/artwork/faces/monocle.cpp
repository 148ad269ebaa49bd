// Face with a monocle: a raised brow over the monocled eye, the other eye narrowed under a
// low brow, a pursed mouth; a glint runs over the glass and the eye behind it looks around.
#include "face.hpp"
#include "parts.hpp"

namespace veltor::tools::faces {
namespace {

constexpr Colour kRim = rgb(0xb8862b);
constexpr Colour kGlass = rgb(0xd8f0ff);

}  // namespace

void draw_monocle(cairo_t* cr, double t) {
  const Point c{256, 256};
  face_disc(cr, c, 206);

  // The narrowed eye and its low, slanted brow; it blinks once a cycle.
  brow(cr, {128, 178}, {210, 196}, 2);
  eye(cr, {174, 236}, 24, 22, {0, 0}, 1 - bump(t, 2.2, 2.45));

  // The monocled eye and its brow, raised twice a cycle.
  const Point lens{330, 226};
  const double lift = 12 * (bump(t, 0.3, 1.1) + bump(t, 1.6, 2.4));
  brow(cr, {284, 132 - lift}, {388, 128 - lift}, -16);
  const Point look{8 * wave(t, 1), 4 * wave(t, 2)};
  eye(cr, lens, 28, 38, look);

  // Glass over the eye, then a glint sweeping across it, clipped to the glass.
  constexpr double kLensRadius = 64;
  cairo_new_sub_path(cr);
  cairo_arc(cr, lens.x, lens.y, kLensRadius, 0, 2 * kPi);
  set_colour(cr, kGlass, 0.35);
  cairo_fill_preserve(cr);
  cairo_save(cr);
  cairo_clip(cr);
  const double sweep = ease(t, 0.5, 1.3);
  if (sweep > 0 && sweep < 1) {
    const double x = lens.x - 110 + 220 * sweep;
    cairo_move_to(cr, x - 10, lens.y - 80);
    cairo_line_to(cr, x + 12, lens.y - 80);
    cairo_line_to(cr, x - 28, lens.y + 80);
    cairo_line_to(cr, x - 50, lens.y + 80);
    cairo_close_path(cr);
    set_colour(cr, kWhite, 0.85);
    cairo_fill(cr);
  }
  cairo_restore(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, lens.x, lens.y, kLensRadius, 0, 2 * kPi);
  cairo_set_line_width(cr, 13);
  set_colour(cr, kRim);
  cairo_stroke(cr);

  // The chain from the rim down over the cheek.
  cairo_move_to(cr, lens.x + 40, lens.y + 50);
  cairo_curve_to(cr, lens.x + 70, lens.y + 130, lens.x + 40, lens.y + 190, lens.x + 90, lens.y + 230);
  cairo_set_line_width(cr, 6);
  const double links[] = {8, 6};
  cairo_set_dash(cr, links, 2, 0);
  set_colour(cr, kRim);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);

  // A small, doubtful mouth that pulls to one side now and then.
  const double pull = 8 * (bump(t, 0.3, 1.1) + bump(t, 1.6, 2.4));
  mouth_curve(cr, {206 + pull, 350}, {290 + pull, 344 - pull / 2}, -6);
}

}  // namespace veltor::tools::faces
