#pragma once
// The application's padlock: an open padlock in the accent green with a dark face crossed by
// a green bar, transparent around it.
#include <cstdint>
#include <vector>

namespace veltor::tools {

// size x size RGBA pixels, rows from the top, alpha not premultiplied. The drawing is laid
// out on a 256-unit square and scaled, so every size shows the same picture.
std::vector<std::uint8_t> draw_padlock(int size);

}  // namespace veltor::tools
