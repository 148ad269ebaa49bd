#include "gif_encoder.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace veltor::tools {
namespace {

using Plane = std::vector<std::uint8_t>;

bool opaque(std::uint8_t index) { return index != kTransparentIndex; }

struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 exclusive
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  long area() const { return empty() ? 0 : long(x1 - x0) * (y1 - y0); }
};

class GifWriter {
 public:
  GifWriter(int width, int height, const GifPalette& palette) : width_(width), height_(height) {
    int error = 0;
    gif_ = EGifOpen(&out_, &GifWriter::write, &error);
    if (!gif_) fail(error);
    EGifSetGifVersion(gif_, true);
    std::array<GifColorType, 256> colours{};
    for (int i = 0; i < 256; ++i)
      colours[i] = {palette.rgb()[i * 3], palette.rgb()[i * 3 + 1], palette.rgb()[i * 3 + 2]};
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    const int status = EGifPutScreenDesc(gif_, width, height, 8, kTransparentIndex, map);
    GifFreeMapObject(map);
    check(status);
    // NETSCAPE2.0 application block: loop count 0, endless.
    static const GifByteType kLoop[3] = {1, 0, 0};
    check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE));
    check(EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0"));
    check(EGifPutExtensionBlock(gif_, 3, kLoop));
    check(EGifPutExtensionTrailer(gif_));
  }
  ~GifWriter() {
    if (gif_) EGifCloseFile(gif_, nullptr);
  }

  // Stores `picture` over `canvas` (what shows before it) within `rect`.
  void put(const Plane& picture, const Plane& canvas, Rect rect, int disposal, int delay_cs) {
    GraphicsControlBlock control{disposal, false, delay_cs, kTransparentIndex};
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, int(length), extension));
    check(EGifPutImageDesc(gif_, rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0, false,
                           nullptr));
    std::vector<GifPixelType> row(std::size_t(rect.x1 - rect.x0));
    for (int y = rect.y0; y < rect.y1; ++y) {
      for (int x = rect.x0; x < rect.x1; ++x) {
        const std::size_t i = std::size_t(y) * width_ + x;
        row[x - rect.x0] = picture[i] == canvas[i] ? kTransparentIndex : picture[i];
      }
      check(EGifPutLine(gif_, row.data(), int(row.size())));
    }
  }

  std::vector<std::uint8_t> finish() {
    int error = 0;
    const int status = EGifCloseFile(gif_, &error);
    gif_ = nullptr;
    if (status != GIF_OK) fail(error);
    return std::move(out_);
  }

 private:
  static int write(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
  }
  void check(int status) {
    if (status != GIF_OK) fail(gif_->Error);
  }
  [[noreturn]] static void fail(int error) {
    const char* text = GifErrorString(error);
    throw std::runtime_error(std::string("giflib: ") + (text ? text : "unknown error"));
  }

  int width_, height_;
  GifFileType* gif_ = nullptr;
  std::vector<std::uint8_t> out_;
};

// What a decoder shows between two frames depends on the earlier frame's disposal: keep it
// (1) or restore what was there before it (3). A pixel can turn transparent only by being
// restored, never by drawing, so each frame's disposal is chosen once the next frame is
// known: keep when that reaches the next picture at no higher cost, else restore.
class Planner {
 public:
  Planner(int width, int height, std::span<const IndexedFrame> frames)
      : width_(width), height_(height), frames_(frames), volatile_(std::size_t(width) * height, 0) {
    // A pixel that is transparent in some frames and opaque in others: once drawn it must
    // be taken away again, so the base the frames are drawn on should not hold it.
    std::vector<std::uint8_t> seen_opaque(volatile_.size(), 0), seen_clear(volatile_.size(), 0);
    for (const auto& frame : frames)
      for (std::size_t i = 0; i < frame.pixels.size(); ++i)
        (opaque(frame.pixels[i]) ? seen_opaque : seen_clear)[i] = 1;
    for (std::size_t i = 0; i < volatile_.size(); ++i) volatile_[i] = seen_opaque[i] & seen_clear[i];
  }

  std::vector<std::uint8_t> write(const GifPalette& palette) {
    GifWriter writer(width_, height_, palette);
    Plane before(volatile_.size(), kTransparentIndex);  // what shows before the pending frame
    std::size_t pending = 0;
    Rect rect = measure(before, frames_[0].pixels).rect;
    for (std::size_t next = 1; next <= frames_.size(); ++next) {
      const Plane& shown = frames_[pending].pixels;
      const int delay = frames_[pending].delay_cs;
      if (next == frames_.size()) {
        // Decoders start every loop on a cleared canvas.
        writer.put(shown, before, rect, DISPOSE_DO_NOT, delay);
        break;
      }
      Choice best = cheapest(shown, before, rect, frames_[next].pixels);
      writer.put(shown, before, rect, best.disposal, delay);
      before = std::move(best.canvas);
      pending = next;
      rect = best.next.rect;
    }
    return writer.finish();
  }

 private:
  // How the next frame's picture differs from a canvas.
  struct Difference {
    bool reachable = true;  // no pixel has to turn transparent
    long changes = 0;
    Rect rect;  // what the next frame must cover (at least one pixel)
    // Its changed pixels, and a little for the unchanged ones its rectangle spans.
    long cost() const { return changes + rect.area() / 32; }
  };

  struct Choice {
    int disposal;
    Plane canvas;  // what shows after the disposal
    Difference next;
  };

  Choice cheapest(const Plane& shown, const Plane& before, Rect rect, const Plane& target) {
    bool touched_volatile = false;
    for (int y = rect.y0; y < rect.y1 && !touched_volatile; ++y)
      for (int x = rect.x0; x < rect.x1; ++x) {
        const std::size_t i = index(x, y);
        if (volatile_[i] && shown[i] != before[i]) touched_volatile = true;
      }
    // Keeping a frame that drew volatile pixels would carry them into the base of every
    // later frame. So the base never holds one, and restoring it always reaches the next
    // picture: a pixel opaque in the base is opaque in every frame.
    Difference keep;
    if (touched_volatile) keep.reachable = false;
    else keep = measure(shown, target);
    Difference restore = measure(before, target);
    if (keep.reachable && keep.cost() <= restore.cost()) return {DISPOSE_DO_NOT, shown, keep};
    return {DISPOSE_PREVIOUS, before, restore};
  }

  Difference measure(const Plane& canvas, const Plane& target) const {
    Difference d;
    Rect r{width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y) {
      const std::uint8_t* c = &canvas[index(0, y)];
      const std::uint8_t* t = &target[index(0, y)];
      for (int x = 0; x < width_; ++x) {
        if (c[x] == t[x]) continue;
        ++d.changes;
        if (!opaque(t[x])) d.reachable = false;
        r.x0 = std::min(r.x0, x), r.x1 = std::max(r.x1, x + 1);
        r.y0 = std::min(r.y0, y), r.y1 = std::max(r.y1, y + 1);
      }
    }
    d.rect = r.empty() ? Rect{0, 0, 1, 1} : r;
    return d;
  }

  std::size_t index(int x, int y) const { return std::size_t(y) * width_ + x; }

  int width_, height_;
  std::span<const IndexedFrame> frames_;
  std::vector<std::uint8_t> volatile_;
};

}  // namespace

std::vector<std::uint8_t> encode_gif(int width, int height, const GifPalette& palette,
                                     std::span<const IndexedFrame> frames) {
  if (frames.empty()) throw std::invalid_argument("an animation needs at least one frame");
  return Planner(width, height, frames).write(palette);
}

}  // namespace veltor::tools
