#pragma once
// The six animated faces: each drawn at any moment of its 3-second cycle.
#include <cairo.h>

#include <span>
#include <string_view>

namespace veltor::tools::faces {

constexpr int kSize = 512;

struct Face {
  std::string_view name;  // the file is gif/NAME.gif
  // Draws the face at `seconds` (0 <= seconds < 3) on a cleared kSize x kSize canvas.
  void (*draw)(cairo_t* cr, double seconds);
  // The one frame shown for two frame times (40 ms), so the cycle has 149 frames; -1 for
  // 150 frames of 20 ms.
  int held_frame = -1;
};

void draw_thinking(cairo_t* cr, double seconds);
void draw_monocle(cairo_t* cr, double seconds);
void draw_hearts(cairo_t* cr, double seconds);
void draw_party(cairo_t* cr, double seconds);
void draw_confused(cairo_t* cr, double seconds);
void draw_pleading(cairo_t* cr, double seconds);

// wait1, wait2, success1, success2, error1, error2.
std::span<const Face> all_faces();

}  // namespace veltor::tools::faces
