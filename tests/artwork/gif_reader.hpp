#pragma once
// Reads an animated GIF back with giflib and replays it the way a browser shows it: each
// frame drawn over what the previous frame's disposal left.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace veltor::testing {

struct GifFrameInfo {
  int delay_cs = 0;
  int disposal = 0;
  bool transparent = false;  // the frame names a transparent colour index
  int left = 0, top = 0, width = 0, height = 0;
};

struct DecodedGif {
  int width = 0, height = 0;
  std::optional<int> loop_count;  // from the NETSCAPE2.0 block; 0 loops without end
  std::vector<GifFrameInfo> frames;
  std::string error;  // empty when the file decoded
};

// Decodes `bytes`; calls `on_frame` with each frame's index and the picture then shown,
// width x height RGBA, rows from the top.
using FrameVisitor = std::function<void(std::size_t, std::span<const std::uint8_t>)>;
DecodedGif read_gif(std::span<const std::uint8_t> bytes, const FrameVisitor& on_frame = {});

}  // namespace veltor::testing
