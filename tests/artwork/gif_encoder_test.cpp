// The GIF encoder's frames, replayed as a browser shows them, are exactly the pictures it
// was given, whichever disposal each change needs: drawn over the last frame, or the last
// frame taken back first.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "gif_encoder.hpp"
#include "gif_palette.hpp"
#include "gif_reader.hpp"

namespace veltor::testing {
namespace {

constexpr int kSide = 8;
// One picture as rows of '.' (transparent), 'r', 'g' and 'b'.
using Picture = std::vector<std::string>;

std::vector<std::uint32_t> to_argb(const Picture& picture) {
  std::vector<std::uint32_t> out;
  for (const std::string& row : picture)
    for (char c : row)
      out.push_back(c == 'r' ? 0xffff0000u : c == 'g' ? 0xff00ff00u : c == 'b' ? 0xff0000ffu : 0u);
  return out;
}

// The rows given, then transparent rows down to the bottom.
Picture rows(std::initializer_list<std::string> top) {
  Picture p(top);
  p.resize(kSide, std::string(kSide, '.'));
  return p;
}

struct Case {
  const char* what;
  std::vector<Picture> frames;
};

const Case kCases[] = {
    {"a square grows over a still background",
     {rows({"gggggggg", "gggggggg", "gggggggg"}), rows({"rggggggg", "gggggggg", "gggggggg"}),
      rows({"rrgggggg", "rrgggggg", "gggggggg"}), rows({"rrrggggg", "rrrggggg", "rrrggggg"})}},
    {"a sprite crosses the transparent background and leaves",
     {rows({}), rows({"rr......", "rr......"}), rows({"..rr....", "..rr...."}),
      rows({"....rr..", "....rr..", "........", "....b..."}),
      rows({"......rr", "......rr", "........", "........", "....b..."}), rows({})}},
    {"a shape held for two frames disappears while another one moves (no stale pixels)",
     {rows({"bbbb....", "bbbb....", "........", "....g..."}),
      rows({"bbbb....", "bbbb....", "........", "....g..."}),
      rows({"........", "........", "........", ".....g.."}),
      rows({"........", "........", "........", "......g."})}},
    {"nothing changes at all", {rows({"...r...."}), rows({"...r...."}), rows({"...r...."})}},
};

TEST(GifEncoder, ReplayedFramesAreThePicturesGivenWithEveryDisposal) {
  std::set<int> disposals;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<std::uint32_t>> argb;
    for (const Picture& p : c.frames) argb.push_back(to_argb(p));
    std::vector<std::span<const std::uint32_t>> samples(argb.begin(), argb.end());
    tools::GifPalette palette(samples, 0x1c1c1e);
    std::vector<tools::IndexedFrame> frames;
    for (std::size_t i = 0; i < argb.size(); ++i) {
      frames.push_back({std::vector<std::uint8_t>(argb[i].size()), int(2 + i)});
      palette.map(argb[i], frames.back().pixels);
    }

    const auto bytes = tools::encode_gif(kSide, kSide, palette, frames);
    std::size_t replayed = 0;
    const DecodedGif gif = read_gif(bytes, [&](std::size_t n, std::span<const std::uint8_t> rgba) {
      ++replayed;
      for (std::size_t i = 0; i < argb[n].size(); ++i) {
        const std::uint32_t want = argb[n][i];
        const std::uint8_t* got = &rgba[i * 4];
        const std::uint32_t seen = got[3] ? 0xff000000u | got[0] << 16 | got[1] << 8 | got[2] : 0u;
        ASSERT_EQ(seen, want) << "frame " << n << ", pixel " << i % kSide << "," << i / kSide;
      }
    });
    ASSERT_EQ(gif.error, "");
    EXPECT_EQ(replayed, c.frames.size());
    EXPECT_EQ(gif.loop_count, 0);
    for (std::size_t n = 0; n < gif.frames.size(); ++n) {
      EXPECT_EQ(gif.frames[n].delay_cs, int(2 + n));
      EXPECT_TRUE(gif.frames[n].transparent);
      disposals.insert(gif.frames[n].disposal);
    }
  }
  // The cases between them take every path of the encoder.
  EXPECT_EQ(disposals, (std::set<int>{1, 3}));
}

}  // namespace
}  // namespace veltor::testing
