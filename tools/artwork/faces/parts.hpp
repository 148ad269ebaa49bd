#pragma once
// Shapes the faces share: the yellow disc, eyes, brows, mouths, cheeks, hearts and a hand,
// all on the 512-unit square, plus the easing the motions use.
#include <cairo.h>

#include "../canvas.hpp"

namespace veltor::tools::faces {

struct Point {
  double x, y;
};

constexpr Colour kSkin = rgb(0xffcc4d);
constexpr Colour kSkinLight = rgb(0xffe07a);
constexpr Colour kSkinShade = rgb(0xf2a634);
constexpr Colour kSkinEdge = rgb(0xd98a1f);  // outline of a hand over the face
constexpr Colour kFeature = rgb(0x664500);   // eyes, brows and mouths
constexpr Colour kWhite = rgb(0xffffff);
constexpr Colour kHeart = rgb(0xe8335a);
constexpr Colour kBlush = rgb(0xff7a8a);

constexpr double kPi = 3.14159265358979323846;

// 0 at the ends of [from, to], 1 in the middle: one smooth rise and fall over that span.
double bump(double t, double from, double to);
// 0 before `from`, 1 after `to`, eased in between.
double ease(double t, double from, double to);
// sin over the cycle: `times` whole periods in 3 seconds, so the loop joins without a jump.
double wave(double seconds, int times, double phase = 0);

// The face: a disc with light from the upper left. Drawn first, on a cleared canvas.
void face_disc(cairo_t* cr, Point centre, double radius);
// An upright oval eye with a small highlight; `look` shifts it, `open` (0..1) closes it.
void eye(cairo_t* cr, Point centre, double rx, double ry, Point look = {0, 0}, double open = 1);
// A closed, smiling eye: an arc bowed upwards.
void smiling_eye(cairo_t* cr, Point centre, double half_width, double height);
// A brow from `a` to `b`, bowed by `bend` (upwards when negative).
void brow(cairo_t* cr, Point a, Point b, double bend, double width = 16);
// A mouth line from `a` to `b` through the control points' bow, stroked with round ends.
void mouth_curve(cairo_t* cr, Point a, Point b, double bend, double width = 16);
// A soft pink cheek.
void blush(cairo_t* cr, Point centre, double rx, double ry);
// A heart centred at `centre`, `size` wide, turned by `angle` radians.
void heart(cairo_t* cr, Point centre, double size, double angle);
// A fist seen from the front with its index finger raised towards `finger_tip`.
void hand(cairo_t* cr, Point fist, double angle, Point finger_tip);

}  // namespace veltor::tools::faces
