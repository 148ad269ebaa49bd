/*
 * Renders one face's loop in two passes over a single canvas. The first pass draws every tenth
 * frame and copies it, so one colour table can be chosen against the page background. The second
 * pass redraws every frame and maps it to indices in that table. The encoder then receives the
 * indexed frames together with their delays.
 */
#include "face_animation.hpp"

#include <span>


#include "canvas.hpp"
#include "gif_encoder.hpp"
#include "gif_palette.hpp"

namespace veltor::tools {
namespace {

// The page behind the animations: partly covered edge pixels blend into it.
constexpr std::uint32_t kPageBackground = 0x1c1c1e;
// The cycle length in hundredths of a second, which is 3 seconds.
constexpr int kCycleCs = 300;
// Frames between the samples the colour table is chosen from.
constexpr std::size_t kSampleEvery = 10;

void draw_at(Canvas& canvas, const faces::Face& face, int start_cs) {
  canvas.clear();
  face.draw(canvas.cr(), start_cs / 100.0);
}

}  // namespace

std::vector<FrameTiming> frame_timings(const faces::Face& face) {
  std::vector<FrameTiming> timings;
  for (int start = 0; start < kCycleCs;) {
    // With held_frame 70, frames 0 to 69 start at 0 to 138, frame 70 starts at 140 and lasts 4,
    // and the remaining 78 frames end at 300, for 149 frames. A value of -1 never matches, which
    // gives 150 frames.
    const int delay = int(timings.size()) == face.held_frame ? 4 : 2;
    timings.push_back({start, delay});
    start += delay;
  }
  return timings;
}

std::vector<std::uint8_t> animate_face(const faces::Face& face) {
  const std::vector<FrameTiming> timings = frame_timings(face);
  Canvas canvas(faces::kSize, faces::kSize);
  const std::size_t pixels = std::size_t(faces::kSize) * faces::kSize;

  std::vector<std::vector<std::uint32_t>> samples;
  // With 150 frames this samples frames 0, 10, up to 140, which is 15 samples.
  for (std::size_t i = 0; i < timings.size(); i += kSampleEvery) {
    draw_at(canvas, face, timings[i].start_cs);
    const auto argb = canvas.argb();
    // The pixels are copied because argb() views canvas memory that the next draw overwrites.
    samples.emplace_back(argb.begin(), argb.end());
  }
  std::vector<std::span<const std::uint32_t>> views(samples.begin(), samples.end());
  GifPalette palette(views, kPageBackground);
  samples.clear();

  std::vector<IndexedFrame> frames;
  frames.reserve(timings.size());
  for (const FrameTiming& timing : timings) {
    draw_at(canvas, face, timing.start_cs);
    IndexedFrame frame{std::vector<std::uint8_t>(pixels), timing.delay_cs};
    palette.map(canvas.argb(), frame.pixels);
    frames.push_back(std::move(frame));
  }
  return encode_gif(faces::kSize, faces::kSize, palette, frames);
}

}  // namespace veltor::tools
