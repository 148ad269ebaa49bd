// gif_summary_tool FILE.gif
// Prints what the end-to-end check asserts of an animated face, as one JSON object: size,
// loop count, each frame's delay and whether it names a transparent colour, whether the
// corners stay transparent in every frame, and the middle frame's opaque share.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "gif_summary.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: gif_summary_tool FILE.gif\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  const veltor::testing::GifSummary s = veltor::testing::summarise_gif(bytes);
  if (!s.gif.error.empty()) {
    std::printf("{\"error\":\"%s\"}\n", s.gif.error.c_str());
    return 1;
  }
  std::printf("{\"width\":%d,\"height\":%d,\"loop\":%d,\"cornersClear\":%s,"
              "\"middleOpaqueShare\":%.4f,\"frames\":[",
              s.gif.width, s.gif.height, s.gif.loop_count.value_or(-1),
              s.corners_clear ? "true" : "false", s.middle_opaque_share);
  for (std::size_t i = 0; i < s.gif.frames.size(); ++i)
    std::printf("%s{\"delay\":%d,\"transparent\":%s}", i ? "," : "", s.gif.frames[i].delay_cs,
                s.gif.frames[i].transparent ? "true" : "false");
  std::printf("]}\n");
  return 0;
}
