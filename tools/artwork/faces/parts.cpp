/*
 * Shared shape helpers and timing curves for the faces. Each shape helper builds a path on the
 * given context, then fills or strokes it in the face colours. Helpers that move the coordinate
 * system wrap that change in save and restore, so callers' transforms are left as they were.
 * face_disc keeps a per-thread picture of the last disc it drew and repaints that picture instead
 * of rebuilding the gradient.
 */
#include "parts.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

namespace veltor::tools::faces {
namespace {

// The unit circle is built in scaled space, so it becomes an ellipse. Restoring before any stroke
// keeps the line width unscaled, and the path itself survives the restore.
void oval(cairo_t* cr, Point c, double rx, double ry) {
  cairo_save(cr);
  cairo_translate(cr, c.x, c.y);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr);
}

// The stroke consumes the path, so every caller builds a fresh one.
void round_stroke(cairo_t* cr, Colour colour, double width) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, width);
  set_colour(cr, colour);
  cairo_stroke(cr);
}

void bowed(cairo_t* cr, Point a, Point b, double bend) {
  // The bow is measured at right angles to the line, at its middle.
  const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
  // (nx, ny) is the unit normal; for a left-to-right line it points down, so a negative bend bows
  // the line upwards.
  const double nx = -dy / length, ny = dx / length;
  const Point mid{(a.x + b.x) / 2 + nx * bend * 4 / 3, (a.y + b.y) / 2 + ny * bend * 4 / 3};
  cairo_move_to(cr, a.x, a.y);
  // These are the degree-raised controls of a quadratic curve through mid, and its middle lies
  // only 2/3 of bend off the line. For example, a = (0,0), b = (100,0) and bend 30 give mid
  // (50,40) and a curve middle at (50,20).
  cairo_curve_to(cr, (a.x + 2 * mid.x) / 3, (a.y + 2 * mid.y) / 3, (b.x + 2 * mid.x) / 3,
                 (b.y + 2 * mid.y) / 3, b.x, b.y);
}

}  // namespace

double bump(double t, double from, double to) {
  if (t <= from || t >= to) return 0;
  // A raised cosine. Halfway through the span gives 0.5 - 0.5cos(pi) = 1, and a quarter of the way
  // gives 0.5.
  return 0.5 - 0.5 * std::cos(2 * kPi * (t - from) / (to - from));
}

double ease(double t, double from, double to) {
  // Smoothstep over the clamped fraction. For example, x = 0.25 gives 0.15625 and x = 0.5 gives
  // 0.5.
  const double x = std::clamp((t - from) / (to - from), 0.0, 1.0);
  return x * x * (3 - 2 * x);
}

double wave(double seconds, int times, double phase) {
  // For example, times 2 at 0.75 s gives sin(pi) = 0.
  return std::sin(2 * kPi * (times * seconds / 3.0 + phase));
}

void face_disc(cairo_t* cr, Point c, double r) {
  // The costliest shape, and the same in every frame of a face (each face is drawn on a
  // thread of its own): drawn once, then laid down as a picture.
  struct Drawn {
    Point centre{0, 0};
    double radius = 0;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> picture{
        nullptr, &cairo_surface_destroy};
  };
  // Each thread keeps its own picture, and it is rebuilt only when the centre or radius changes.
  thread_local Drawn drawn;
  if (!drawn.picture || drawn.centre.x != c.x || drawn.centre.y != c.y || drawn.radius != r) {
    cairo_surface_t* target = cairo_get_target(cr);
    // Assigning replaces the old picture, and the unique_ptr deleter destroys it. The new picture
    // takes the target's full size, so the disc sits at its real coordinates.
    drawn = {c, r, {cairo_surface_create_similar_image(target, CAIRO_FORMAT_ARGB32,
                                                       cairo_image_surface_get_width(target),
                                                       cairo_image_surface_get_height(target)),
                    &cairo_surface_destroy}};
    cairo_t* disc = cairo_create(drawn.picture.get());
    // The highlight circle sits up and to the left of the centre. For r = 200 it is 70 left and 80
    // up, with radius 20, and the gradient spreads out to the full disc.
    cairo_pattern_t* light = cairo_pattern_create_radial(c.x - r * 0.35, c.y - r * 0.4, r * 0.1,
                                                          c.x, c.y, r);
    cairo_pattern_add_color_stop_rgb(light, 0, kSkinLight.r, kSkinLight.g, kSkinLight.b);
    cairo_pattern_add_color_stop_rgb(light, 0.55, kSkin.r, kSkin.g, kSkin.b);
    cairo_pattern_add_color_stop_rgb(light, 1, kSkinShade.r, kSkinShade.g, kSkinShade.b);
    oval(disc, c, r, r);
    cairo_set_source(disc, light);
    cairo_fill(disc);
    cairo_pattern_destroy(light);
    cairo_destroy(disc);
  }
  // The picture is the canvas's size with the disc already placed, so it goes down at 0,0.
  cairo_set_source_surface(cr, drawn.picture.get(), 0, 0);
  cairo_paint(cr);
}

void eye(cairo_t* cr, Point c, double rx, double ry, Point look, double open) {
  const Point at{c.x + look.x, c.y + look.y};
  // Any openness under 0.15 is drawn as a line. The monocle face's blink reaches 0 at its peak.
  if (open < 0.15) {  // shut: a short line
    cairo_move_to(cr, at.x - rx, at.y);
    cairo_line_to(cr, at.x + rx, at.y);
    round_stroke(cr, kFeature, ry * 0.35);
    return;
  }
  oval(cr, at, rx, ry * open);
  set_colour(cr, kFeature);
  cairo_fill(cr);
  // The highlight sits up and to the right, following the squashed height. Its own height shrinks
  // only once open drops below 2/3, because of the cap at 1.
  oval(cr, {at.x + rx * 0.3, at.y - ry * open * 0.4}, rx * 0.32, rx * 0.32 * std::min(1.0, open * 1.5));
  set_colour(cr, kWhite);
  cairo_fill(cr);
}

void smiling_eye(cairo_t* cr, Point c, double half_width, double height) {
  cairo_move_to(cr, c.x - half_width, c.y + height / 2);
  // The ends lie half the height below centre and the controls 0.8 of the height above, so the arc
  // bows upwards.
  cairo_curve_to(cr, c.x - half_width * 0.6, c.y - height * 0.8, c.x + half_width * 0.6,
                 c.y - height * 0.8, c.x + half_width, c.y + height / 2);
  round_stroke(cr, kFeature, 15);
}

void brow(cairo_t* cr, Point a, Point b, double bend, double width) {
  bowed(cr, a, b, bend);
  round_stroke(cr, kFeature, width);
}

void mouth_curve(cairo_t* cr, Point a, Point b, double bend, double width) {
  bowed(cr, a, b, bend);
  round_stroke(cr, kFeature, width);
}

void blush(cairo_t* cr, Point c, double rx, double ry) {
  oval(cr, c, rx, ry);
  set_colour(cr, kBlush, 0.55);
  cairo_fill(cr);
}

void heart(cairo_t* cr, Point c, double size, double angle) {
  // Skips hearts too small to see, such as those not yet grown or fully shrunk.
  if (size <= 1) return;
  cairo_save(cr);
  cairo_translate(cr, c.x, c.y);
  cairo_rotate(cr, angle);
  cairo_scale(cr, size / 2, size / 2);  // the shape spans -1..1
  cairo_move_to(cr, 0, 0.95);
  cairo_curve_to(cr, -0.55, 0.55, -1.05, 0.15, -1.0, -0.35);
  cairo_curve_to(cr, -0.95, -0.95, -0.15, -1.05, 0, -0.5);
  cairo_curve_to(cr, 0.15, -1.05, 0.95, -0.95, 1.0, -0.35);
  cairo_curve_to(cr, 1.05, 0.15, 0.55, 0.55, 0, 0.95);
  cairo_close_path(cr);
  set_colour(cr, kHeart);
  cairo_fill(cr);
  // This oval is in the heart's scaled and rotated space, so the highlight turns and scales with
  // the heart.
  oval(cr, {-0.5, -0.45}, 0.22, 0.16);
  set_colour(cr, kWhite, 0.8);
  cairo_fill(cr);
  cairo_restore(cr);
}

void hand(cairo_t* cr, Point fist, double angle, Point tip) {
  constexpr double kOutline = 7;
  // The raised finger first, so the fist covers its root.
  cairo_move_to(cr, fist.x - 30, fist.y - 20);
  cairo_line_to(cr, tip.x, tip.y);
  round_stroke(cr, kSkinEdge, 40 + 2 * kOutline);
  cairo_move_to(cr, fist.x - 30, fist.y - 20);
  cairo_line_to(cr, tip.x, tip.y);
  round_stroke(cr, kSkin, 40);

  cairo_save(cr);
  cairo_translate(cr, fist.x, fist.y);
  cairo_rotate(cr, angle);
  // The fist: a rounded block.
  const double w = 128, h = 92, r = 34;
  cairo_new_sub_path(cr);
  cairo_arc(cr, -w / 2 + r, -h / 2 + r, r, kPi, 1.5 * kPi);
  cairo_arc(cr, w / 2 - r, -h / 2 + r, r, 1.5 * kPi, 2 * kPi);
  cairo_arc(cr, w / 2 - r, h / 2 - r, r, 0, 0.5 * kPi);
  cairo_arc(cr, -w / 2 + r, h / 2 - r, r, 0.5 * kPi, kPi);
  cairo_close_path(cr);
  set_colour(cr, kSkin);
  // fill_preserve keeps the path, so the outline can be stroked over the filled block's edge.
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, kOutline);
  set_colour(cr, kSkinEdge);
  cairo_stroke(cr);
  // The three curled fingers, seen from the front: stacked rounded bars, the lowest the
  // shortest.
  for (int i = 0; i < 3; ++i) {
    // Each lower bar is 26 units down and 4 units shorter at each end. For i = 2, y = 26 and inset
    // = 8.
    const double y = -h / 2 + 20 + i * 26, inset = 4.0 * i;
    cairo_move_to(cr, -w / 2 + 22 + inset, y);
    cairo_line_to(cr, w / 2 - 22 - inset, y);
    round_stroke(cr, kSkinEdge, 26);
    cairo_move_to(cr, -w / 2 + 22 + inset, y);
    cairo_line_to(cr, w / 2 - 22 - inset, y);
    // A 16-unit skin bar over the 26-unit edge bar leaves a 5-unit outline on each side.
    round_stroke(cr, kSkin, 26 - 2 * 5);
  }
  cairo_restore(cr);
}

}  // namespace veltor::tools::faces
