// The six animated faces as the artwork program wrote them, decoded with giflib and
// replayed frame by frame. Each face's middle frame, and six frames across its cycle, are
// written as PNG files into the build tree for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>

#include "gif_summary.hpp"
#include "image_files.hpp"
#include "support/png_reader.hpp"

namespace veltor::testing {
namespace {

struct FaceCase {
  const char* name;
  std::size_t frames;  // 150 of 20 ms, or 149 with one of 40 ms
};
constexpr FaceCase kFaces[] = {
    {"wait1", 150}, {"wait2", 149},  {"success1", 150},
    {"success2", 150}, {"error1", 149}, {"error2", 150},
};

void write_render(const std::string& name, std::span<const std::vector<std::uint8_t>> pictures) {
  const std::filesystem::path folder = VELTOR_RENDER_DIR;
  std::filesystem::create_directories(folder);
  const auto rgba = over_background(pictures, 512, 512);
  const auto png = tools::encode_png(rgba, std::uint32_t(512 * pictures.size()), 512);
  std::ofstream(folder / (name + ".png"), std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

class FaceGif : public ::testing::TestWithParam<FaceCase> {};

TEST_P(FaceGif, LoopsForeverOver3SecondsOn512TransparentPixels) {
  const FaceCase& face = GetParam();
  const Bytes bytes = read(std::filesystem::path(VELTOR_ARTWORK_DIR) / "gif" / (std::string(face.name) + ".gif"));
  ASSERT_FALSE(bytes.empty()) << "missing " << face.name;
  const GifSummary s = summarise_gif(bytes);
  ASSERT_EQ(s.gif.error, "");
  EXPECT_EQ(s.gif.width, 512);
  EXPECT_EQ(s.gif.height, 512);
  EXPECT_EQ(s.gif.loop_count, 0) << "NETSCAPE2.0 loop count 0 (endless)";

  ASSERT_EQ(s.gif.frames.size(), face.frames);
  std::vector<int> delays;
  for (const auto& frame : s.gif.frames) delays.push_back(frame.delay_cs);
  EXPECT_EQ(std::accumulate(delays.begin(), delays.end(), 0), 300) << "3.0 s a cycle";
  EXPECT_EQ(std::count(delays.begin(), delays.end(), 4), face.frames == 149 ? 1 : 0);
  EXPECT_EQ(std::count(delays.begin(), delays.end(), 2), std::ptrdiff_t(face.frames == 149 ? 148 : 150));

  // Every frame is a changed rectangle over the last, its unchanged pixels transparent.
  for (const auto& frame : s.gif.frames) EXPECT_TRUE(frame.transparent);
  // The faces move only in parts: no later frame needs most of the picture.
  for (std::size_t n = 1; n < s.gif.frames.size(); ++n) {
    const auto& f = s.gif.frames[n];
    EXPECT_LE(f.width * f.height, 512 * 512 * 3 / 4) << "frame " << n;
  }

  // A face on a transparent background that moves.
  EXPECT_TRUE(s.corners_clear);
  EXPECT_GT(s.middle_opaque_share, 0.35);
  EXPECT_LT(s.middle_opaque_share, 0.85);
  EXPECT_TRUE(std::any_of(s.samples.begin(), s.samples.end(),
                          [&](const auto& frame) { return frame != s.first; }));

  write_render(std::string(face.name) + "-middle", std::span(&s.middle, 1));
  write_render(std::string(face.name) + "-cycle", s.samples);
}

INSTANTIATE_TEST_SUITE_P(Faces, FaceGif, ::testing::ValuesIn(kFaces),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FaceGifReader, ReportsAFileThatIsNoGif) {
  const Bytes junk{'G', 'I', 'F', '8', '9', 'a', 1, 2, 3};
  EXPECT_NE(summarise_gif(junk).gif.error, "");
  EXPECT_NE(summarise_gif(Bytes{}).gif.error, "");
}

}  // namespace
}  // namespace veltor::testing
