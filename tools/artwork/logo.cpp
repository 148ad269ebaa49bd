#include "logo.hpp"

#include <cmath>
#include <numbers>

#include "canvas.hpp"

namespace veltor::tools {
namespace {

constexpr Colour kLetters = rgb(0x1c1c1e);
constexpr Colour kOutline = rgb(0x39d98a);

// The letters are centre lines stroked with round ends, drawn on a grid where the capitals
// stand from y 0 to 140 and the small letters from 52 to 140. The outline is the same lines
// stroked wider underneath, so neighbouring letters share one green shape.
constexpr double kCapTop = 0, kXTop = 52, kBase = 140;
constexpr double kStroke = 30, kOutlineWidth = 16;
constexpr double kBowl = (kBase - kXTop) / 2;  // radius of the round small letters

void letter_v(cairo_t* cr, double x) {
  cairo_move_to(cr, x, kCapTop);
  cairo_line_to(cr, x + 48, kBase);
  cairo_line_to(cr, x + 96, kCapTop);
}

void letter_e(cairo_t* cr, double x) {
  const double cx = x + kBowl, cy = kXTop + kBowl;
  cairo_move_to(cr, cx - kBowl, cy);
  cairo_line_to(cr, cx + kBowl, cy);
  // From the bar's end up over the top and round to an opening at the lower right.
  cairo_arc_negative(cr, cx, cy, kBowl, 0, std::numbers::pi / 4);
}

void letter_l(cairo_t* cr, double x) {
  cairo_move_to(cr, x, kCapTop - 6);
  cairo_line_to(cr, x, kBase);
}

void letter_t(cairo_t* cr, double x) {
  cairo_move_to(cr, x, kCapTop);
  cairo_line_to(cr, x + 104, kCapTop);
  cairo_move_to(cr, x + 52, kCapTop);
  cairo_line_to(cr, x + 52, kBase);
}

void letter_o(cairo_t* cr, double x) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + kBowl, kXTop + kBowl, kBowl, 0, 2 * std::numbers::pi);
  cairo_close_path(cr);
}

void letter_r(cairo_t* cr, double x) {
  cairo_move_to(cr, x, kBase);
  cairo_line_to(cr, x, kXTop);
  cairo_move_to(cr, x, kXTop + 34);
  cairo_curve_to(cr, x + 6, kXTop + 8, x + 24, kXTop, x + 50, kXTop + 2);
}

// The whole word; the gaps leave a little green between the dark strokes.
void word(cairo_t* cr) {
  constexpr double kGap = kStroke + 12;
  double x = 0;
  letter_v(cr, x);
  letter_e(cr, x += 96 + kGap - 6);
  letter_l(cr, x += 2 * kBowl + kGap);
  letter_t(cr, x += kGap - 8);
  letter_o(cr, x += 104 + kGap - 22);
  letter_r(cr, x += 2 * kBowl + kGap);
}

}  // namespace

std::vector<std::uint8_t> draw_logo() {
  Canvas canvas(kLogoWidth, kLogoHeight);
  cairo_t* cr = canvas.cr();
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

  // Fit the outlined word into the picture with a small margin, centred.
  constexpr double kMargin = 3;
  word(cr);
  cairo_set_line_width(cr, kStroke + 2 * kOutlineWidth);
  double x0, y0, x1, y1;
  cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
  cairo_new_path(cr);
  const double scale = std::min((kLogoWidth - 2 * kMargin) / (x1 - x0),
                                (kLogoHeight - 2 * kMargin) / (y1 - y0));
  cairo_translate(cr, (kLogoWidth - scale * (x1 - x0)) / 2, (kLogoHeight - scale * (y1 - y0)) / 2);
  cairo_scale(cr, scale, scale);
  cairo_translate(cr, -x0, -y0);

  word(cr);
  set_colour(cr, kOutline);
  cairo_set_line_width(cr, kStroke + 2 * kOutlineWidth);
  cairo_stroke_preserve(cr);
  set_colour(cr, kLetters);
  cairo_set_line_width(cr, kStroke);
  cairo_stroke(cr);
  return canvas.straight_rgba();
}

}  // namespace veltor::tools
