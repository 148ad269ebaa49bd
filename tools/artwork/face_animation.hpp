#pragma once
// Turns a face into its looping GIF: the frame times of the cycle, one colour table, the
// frames drawn with cairo and written with giflib.
#include <cstdint>
#include <vector>

#include "faces/face.hpp"

namespace veltor::tools {

// The times in hundredths of a second at which the frames start, and each one's length: 150
// frames of 2, or 149 with the face's held frame lasting 4; 300 in all.
struct FrameTiming {
  int start_cs, delay_cs;
};
std::vector<FrameTiming> frame_timings(const faces::Face& face);

std::vector<std::uint8_t> animate_face(const faces::Face& face);

}  // namespace veltor::tools
