/*
 * Hands the byte span to giflib through a Source cursor and read_bytes, then loads every frame
 * with DGifSlurp. It records each frame's delay, disposal, transparency and rectangle. Given a
 * visitor, it also paints each frame onto one RGBA canvas, reports the canvas, and applies that
 * frame's disposal before the next frame. If opening or loading fails, only the giflib error text
 * is returned.
 */
#include "gif_reader.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace veltor::testing {
namespace {

struct Source {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

// Copies at most what is left, returning a short count at the end of the bytes rather than reading
// past them.
int read_bytes(GifFileType* gif, GifByteType* out, int length) {
  auto* source = static_cast<Source*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(std::size_t(length), source->bytes.size() - source->at);
  std::memcpy(out, source->bytes.data() + source->at, n);
  source->at += n;
  return int(n);
}

// Pairs each block with the one after it. It wants the 11-byte application identifier, then a
// 3-byte sub-block that starts with 1 and holds the count low byte first. So 01 00 00 gives 0 and
// 01 05 00 gives 5.
std::optional<int> loop_count(const SavedImage& first) {
  for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
    const ExtensionBlock& block = first.ExtensionBlocks[i];
    const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
    if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
        std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 &&
        data.Bytes[0] == 1)
      return data.Bytes[1] | data.Bytes[2] << 8;
  }
  return std::nullopt;
}

}  // namespace

DecodedGif read_gif(std::span<const std::uint8_t> bytes, const FrameVisitor& on_frame) {
  DecodedGif out;
  Source source{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, read_bytes, &error);
  if (!gif) {
    out.error = GifErrorString(error);
    return out;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    out.error = GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    return out;
  }
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  // A file without images keeps no loop count.
  if (gif->ImageCount > 0) out.loop_count = loop_count(gif->SavedImages[0]);

  const std::size_t size = std::size_t(out.width) * out.height * 4;
  std::vector<std::uint8_t> canvas(size, 0), saved;
  for (int n = 0; n < gif->ImageCount; ++n) {
    const SavedImage& image = gif->SavedImages[n];
    // These values stand when the frame has no graphics control block: no disposal, no delay and
    // no transparent index.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(gif, n, &control);
    const GifImageDesc& d = image.ImageDesc;
    out.frames.push_back({control.DelayTime, control.DisposalMode,
                          control.TransparentColor != NO_TRANSPARENT_COLOR, d.Left, d.Top,
                          d.Width, d.Height});
    if (!on_frame) continue;
    // A frame's own colour map takes precedence over the global one.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    // Copied before drawing, so restoring it after the visitor puts back the picture from before
    // this frame.
    if (control.DisposalMode == DISPOSE_PREVIOUS) saved = canvas;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[y * d.Width + x];
        const int cx = d.Left + x, cy = d.Top + y;
        // Transparent pixels leave what earlier frames drew, and pixels past the logical screen
        // are dropped.
        if (index == control.TransparentColor || cx >= out.width || cy >= out.height) continue;
        std::uint8_t* p = &canvas[(std::size_t(cy) * out.width + cx) * 4];
        // An index outside the map paints opaque black.
        const GifColorType c = map && index < map->ColorCount ? map->Colors[index] : GifColorType{};
        p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
      }
    }
    // The visitor sees the frame drawn but not yet disposed.
    on_frame(std::size_t(n), canvas);
    // Clears the frame's rectangle, clipped to the screen, back to transparent.
    if (control.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = d.Top; y < std::min(out.height, d.Top + d.Height); ++y)
        for (int x = d.Left; x < std::min(out.width, d.Left + d.Width); ++x)
          std::memset(&canvas[(std::size_t(y) * out.width + x) * 4], 0, 4);
    } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
      canvas = saved;
    }
  }
  DGifCloseFile(gif, &error);
  return out;
}

}  // namespace veltor::testing
