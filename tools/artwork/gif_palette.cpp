/*
 * Builds one colour table shared by all frames and maps ARGB pixels onto it. The constructor
 * gathers every pixel at least half covered, lays it over the matte, lets giflib's quantizer
 * choose up to 255 colours, then replaces each colour with the exact mean of the pixels assigned
 * to it. map turns each frame into indices: pixels under half covered become kTransparentIndex,
 * and the rest go through a 15-bit cache filled on demand by a linear nearest-colour search, which
 * is why map is not const.
 */
#include "gif_palette.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace veltor::tools {
namespace {

constexpr std::uint32_t channel(std::uint32_t rgb, int shift) { return rgb >> shift & 0xff; }
// Keeps the top five bits of each channel, red highest; for 0x80ff10 that is 16 << 10 | 31 << 5 |
// 2 = 17378.
constexpr std::uint32_t key15(std::uint32_t rgb) {
  return (channel(rgb, 16) >> 3) << 10 | (channel(rgb, 8) >> 3) << 5 | channel(rgb, 0) >> 3;
}

}  // namespace

GifPalette::GifPalette(std::span<const std::span<const std::uint32_t>> samples,
                       std::uint32_t matte)
    : matte_(matte), cache_(1 << 15, -1) {
  std::vector<GifByteType> r, g, b;
  for (const auto& frame : samples) {
    for (const std::uint32_t p : frame) {
      // The same alpha threshold as map, so pixels that map will make transparent do not vote for
      // colours.
      if (p >> 24 < 128) continue;
      const std::uint32_t c = opaque_rgb(p);
      r.push_back(GifByteType(channel(c, 16)));
      g.push_back(GifByteType(channel(c, 8)));
      b.push_back(GifByteType(channel(c, 0)));
    }
  }
  // With no opaque pixel, rgb_ stays all black and nearest can only return index 0.
  if (r.empty()) {  // nothing drawn: one colour keeps the table valid
    size_ = 1;
    return;
  }
  // Asking for 255 keeps index 255 free for transparency; giflib writes back how many colours it
  // used.
  int size = 255;
  std::vector<GifByteType> indices(r.size());
  std::array<GifColorType, 256> colours{};
  if (GifQuantizeBuffer(unsigned(r.size()), 1, &size, r.data(), g.data(), b.data(),
                        indices.data(), colours.data()) != GIF_OK)
    throw std::runtime_error("giflib could not choose the colours");
  size_ = std::min(size, 255);
  // giflib's colours are its 5-bit boxes; each becomes the true mean of the pixels it took,
  // so flat areas keep their exact colour.
  std::vector<std::array<std::uint64_t, 4>> sums(std::size_t(size_), {0, 0, 0, 0});
  for (std::size_t i = 0; i < indices.size(); ++i) {
    // Any index at or past size_ is folded into the last entry, so sums is never overrun.
    auto& sum = sums[std::min<std::size_t>(indices[i], std::size_t(size_ - 1))];
    sum[0] += r[i], sum[1] += g[i], sum[2] += b[i], ++sum[3];
  }
  for (int i = 0; i < size_; ++i) {
    const auto& sum = sums[std::size_t(i)];
    // Rounds to nearest: two pixels of red 10 and 11 give (21 + 1) / 2 = 11.
    const auto mean = [&](int c) { return std::uint8_t((sum[c] + sum[3] / 2) / sum[3]); };
    // An entry no pixel was assigned to keeps giflib's colour, which also avoids dividing by zero.
    rgb_[i * 3] = sum[3] ? mean(0) : colours[i].Red;
    rgb_[i * 3 + 1] = sum[3] ? mean(1) : colours[i].Green;
    rgb_[i * 3 + 2] = sum[3] ? mean(2) : colours[i].Blue;
  }
}

// The channels count as already multiplied by alpha; the matte adds (255 - a) / 255 of itself.
// With a = 128, red 100 over a matte red of 255 gives 100 + 127 = 227.
std::uint32_t GifPalette::opaque_rgb(std::uint32_t p) const {
  // Premultiplied colour plus the uncovered share of the matte.
  const std::uint32_t a = p >> 24;
  if (a == 255) return p & 0xffffff;
  const auto over = [&](int shift) {
    return std::min<std::uint32_t>(255, channel(p, shift) + (255 - a) * channel(matte_, shift) / 255);
  };
  return over(16) << 16 | over(8) << 8 | over(0);
}

std::uint8_t GifPalette::nearest(std::uint32_t rgb) const {
  int best = 0;
  int best_distance = std::numeric_limits<int>::max();
  // Squared distance over the used entries only, so the transparent index is never chosen; on ties
  // the lower index wins.
  for (int i = 0; i < size_; ++i) {
    const int dr = int(channel(rgb, 16)) - rgb_[i * 3];
    const int dg = int(channel(rgb, 8)) - rgb_[i * 3 + 1];
    const int db = int(channel(rgb, 0)) - rgb_[i * 3 + 2];
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) best_distance = distance, best = i;
  }
  return std::uint8_t(best);
}

void GifPalette::map(std::span<const std::uint32_t> argb, std::span<std::uint8_t> out) {
  // Most pixels repeat their left neighbour.
  std::uint32_t last = 0;
  // A leading pixel of 0 matches last and comes out transparent, as its alpha of 0 would anyway.
  std::uint8_t last_index = kTransparentIndex;
  for (std::size_t i = 0; i < argb.size(); ++i) {
    const std::uint32_t p = argb[i];
    if (p == last) {
      out[i] = last_index;
      continue;
    }
    last = p;
    if (p >> 24 < 128) {
      out[i] = last_index = kTransparentIndex;
      continue;
    }
    const std::uint32_t key = key15(opaque_rgb(p));
    std::int16_t& index = cache_[key];
    // Every colour in one cell shares this answer; key 17378 is looked up at red 132, green 252,
    // blue 20.
    if (index < 0) {
      // The centre of the 15-bit cell, so the answer does not depend on which pixel came first.
      const std::uint32_t centre = (key >> 10 << 3 | 4) << 16 | ((key >> 5 & 31) << 3 | 4) << 8 |
                                   ((key & 31) << 3 | 4);
      index = nearest(centre);
    }
    out[i] = last_index = std::uint8_t(index);
  }
}

}  // namespace veltor::tools
