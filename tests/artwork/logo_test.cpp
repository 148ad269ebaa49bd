// The word mark that the title bar shows, as the artwork program wrote it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gif_summary.hpp"
#include "image_files.hpp"
#include "support/png_reader.hpp"

namespace veltor::testing {
namespace {

TEST(Logo, IsA692By222RgbaWordMarkOfDarkLettersInAGreenOutline) {
  const DecodedPng png = decode_png(read(VELTOR_LOGO_FILE));
  EXPECT_EQ(png.width, 692u);
  EXPECT_EQ(png.height, 222u);
  ASSERT_EQ(png.rgba.size(), 692u * 222u * 4u);
  for (std::size_t corner : {0u, 691u, 221u * 692u, 222u * 692u - 1u})
    EXPECT_EQ(png.rgba[corner * 4 + 3], 0) << "corner pixel " << corner;
  // The outline is thick: much of the picture is solid accent green, and the letters inside
  // it solid dark.
  EXPECT_GT(opaque_pixels(png.rgba, 0x39, 0xd9, 0x8a), 692u * 222u / 6);
  EXPECT_GT(opaque_pixels(png.rgba, 0x1c, 0x1c, 0x1e), 692u * 222u / 8);

  // As the title bar's background shows it, for a person to look at.
  std::filesystem::create_directories(VELTOR_RENDER_DIR);
  const std::vector<Bytes> pictures{png.rgba};
  const Bytes shown = tools::encode_png(over_background(pictures, 692, 222), 692, 222);
  std::ofstream(std::filesystem::path(VELTOR_RENDER_DIR) / "logo.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(shown.data()), std::streamsize(shown.size()));
}

}  // namespace
}  // namespace veltor::testing
