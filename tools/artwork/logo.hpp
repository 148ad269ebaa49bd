#pragma once
// The word mark "VelTor": dark letters in a thick accent-green outline, transparent around.
#include <cstdint>
#include <vector>

namespace veltor::tools {

constexpr int kLogoWidth = 692, kLogoHeight = 222;

// kLogoWidth x kLogoHeight RGBA pixels, alpha not premultiplied.
std::vector<std::uint8_t> draw_logo();

}  // namespace veltor::tools
