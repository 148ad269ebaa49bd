// Party face: a striped hat on the head, happy closed eyes and pink cheeks; a party horn
// unrolls from the mouth twice a cycle and each blow throws a burst of confetti.
#include <cmath>
#include <cstdint>

#include "face.hpp"
#include "parts.hpp"

namespace veltor::tools::faces {
namespace {

constexpr Colour kConfetti[] = {rgb(0xff5c8a), rgb(0x4fc3f7), rgb(0x7cdd57), rgb(0xffd54f),
                                rgb(0xb388ff)};
constexpr Colour kHat = rgb(0x7c4dff);
constexpr Colour kHatStripe = rgb(0xff5c8a);
constexpr Colour kPompom = rgb(0xffd54f);
constexpr Colour kHorn = rgb(0x4fc3f7);
constexpr Colour kHornStripe = rgb(0xff5c8a);

const Point kCentre{256, 290};
constexpr double kRadius = 176;

void hat(cairo_t* cr) {
  // A cone standing on the head, leaning to the left.
  const Point apex{150, 14};
  const Point left{131, 159}, right{267, 109};
  cairo_move_to(cr, left.x, left.y);
  cairo_line_to(cr, apex.x, apex.y);
  cairo_line_to(cr, right.x, right.y);
  cairo_close_path(cr);
  set_colour(cr, kHat);
  cairo_fill_preserve(cr);
  cairo_save(cr);
  cairo_clip(cr);
  for (double k = 0.22; k < 1; k += 0.28) {  // stripes parallel to the brim
    const Point a{left.x + (apex.x - left.x) * k, left.y + (apex.y - left.y) * k};
    const Point b{right.x + (apex.x - right.x) * k, right.y + (apex.y - right.y) * k};
    cairo_move_to(cr, a.x - 20, a.y);
    cairo_line_to(cr, b.x + 20, b.y);
  }
  cairo_set_line_width(cr, 14);
  set_colour(cr, kHatStripe);
  cairo_stroke(cr);
  cairo_restore(cr);
  cairo_move_to(cr, left.x, left.y);
  cairo_line_to(cr, right.x, right.y);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 16);
  set_colour(cr, kPompom);
  cairo_stroke(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, apex.x, apex.y + 4, 15, 0, 2 * kPi);
  cairo_fill(cr);
}

// The horn's tube as a line from the mouthpiece: straight for `unrolled` units, then rolled
// up in a tightening curl (its turning grows with the square of the rolled length).
constexpr double kHornLength = 190;
const Point kMouthpiece{318, 366};
constexpr double kHornAngle = 0.38;

Point horn_path(cairo_t* cr, double unrolled) {
  Point at = kMouthpiece;
  cairo_move_to(cr, at.x, at.y);
  constexpr double kStep = 2, kCurl = 8 * kPi / (kHornLength * kHornLength);
  for (double s = 0; s < kHornLength; s += kStep) {
    const double rolled = std::max(0.0, s - unrolled);
    const double angle = kHornAngle - kCurl * rolled * rolled / 2;
    at = {at.x + kStep * std::cos(angle), at.y + kStep * std::sin(angle)};
    cairo_line_to(cr, at.x, at.y);
  }
  return at;
}

void horn(cairo_t* cr, double unrolled) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 24);
  horn_path(cr, unrolled);
  set_colour(cr, kHorn);
  cairo_stroke(cr);
  const double bands[] = {12, 12};
  cairo_set_dash(cr, bands, 2, 6);
  horn_path(cr, unrolled);
  set_colour(cr, kHornStripe);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  // Pursed lips round the mouthpiece.
  cairo_save(cr);
  cairo_translate(cr, kMouthpiece.x - 20, kMouthpiece.y - 8);
  cairo_scale(cr, 17, 15);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr);
  set_colour(cr, kFeature);
  cairo_fill(cr);
  // The mouthpiece between the lips.
  cairo_move_to(cr, kMouthpiece.x - 18, kMouthpiece.y - 7);
  cairo_line_to(cr, kMouthpiece.x + 6, kMouthpiece.y + 2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 22);
  set_colour(cr, kWhite);
  cairo_stroke(cr);
}

// A fixed spread of pieces per burst: the same every cycle.
double scatter(std::uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return double(seed >> 8) / double(1u << 24);
}

void confetti(cairo_t* cr, double t, double burst_at, Point from, std::uint32_t seed) {
  const double age = t - burst_at;
  if (age <= 0 || age >= 1.05) return;
  const double shrink = 1 - ease(age, 0.7, 1.05);
  for (int i = 0; i < 18; ++i) {
    const double direction = -kPi * (0.35 + 0.6 * scatter(seed));
    const double speed = 260 + 240 * scatter(seed);
    const double spin = (scatter(seed) - 0.5) * 16;
    const Colour colour = kConfetti[i % 5];
    const Point at{from.x + speed * std::cos(direction) * age,
                   from.y + speed * std::sin(direction) * age + 520 * age * age / 2};
    cairo_save(cr);
    cairo_translate(cr, at.x, at.y);
    cairo_rotate(cr, spin * age + i);
    cairo_scale(cr, shrink, shrink);
    cairo_rectangle(cr, -9, -5, 18, 10);
    set_colour(cr, colour);
    cairo_fill(cr);
    cairo_restore(cr);
  }
}

}  // namespace

void draw_party(cairo_t* cr, double t) {
  face_disc(cr, kCentre, kRadius);
  hat(cr);
  smiling_eye(cr, {196, 282}, 32, 24);
  smiling_eye(cr, {306, 276}, 32, 24);
  blush(cr, {170, 344}, 30, 18);
  blush(cr, {352, 330}, 26, 16);

  // Two blows: the horn unrolls, stays out a moment, rolls back.
  const double out = ease(t, 0.25, 0.5) - ease(t, 0.85, 1.05) + ease(t, 1.2, 1.45) -
                     ease(t, 2.3, 2.6);
  horn(cr, kHornLength * out);
  cairo_new_path(cr);
  const Point tip{kMouthpiece.x + kHornLength * std::cos(kHornAngle),
                  kMouthpiece.y + kHornLength * std::sin(kHornAngle)};
  confetti(cr, t, 0.45, tip, 7);
  confetti(cr, t, 1.4, tip, 11);
}

}  // namespace veltor::tools::faces
