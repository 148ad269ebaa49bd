// The padlock: the pixels in the program, and the icon files the interface serves.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "context/default_icon.hpp"
#include "support/png_reader.hpp"

namespace veltor::testing {
namespace {

TEST(Icon, DefaultWindowIconIsThePadlockIn256By256Rgba) {
  const framework::Icon icon = context::default_window_icon();
  EXPECT_EQ(icon.width, 256u);
  EXPECT_EQ(icon.height, 256u);
  ASSERT_EQ(icon.rgba.size(), 262144u);
  EXPECT_EQ(icon.rgba[3], 0) << "top-left pixel";
  // Referenced in place: the same constant bytes on every call.
  EXPECT_EQ(context::default_window_icon().rgba.data(), icon.rgba.data());
  const Bytes rgba(icon.rgba.begin(), icon.rgba.end());
  // Every corner transparent, and both colours of the picture present in solid areas.
  for (std::size_t corner : {0u, 255u, 255u * 256u, 256u * 256u - 1u})
    EXPECT_EQ(rgba[corner * 4 + 3], 0) << corner;
  EXPECT_GT(opaque_pixels(rgba, 0x00, 0xdd, 0x82), 5000u);
  EXPECT_GT(opaque_pixels(rgba, 0x1c, 0x1c, 0x1e), 5000u);
}

TEST(Icon, FaviconIsOne256PngInAnIcoHoldingTheSamePixels) {
  const Bytes ico = read(std::filesystem::path(VELTOR_ARTWORK_DIR) / "favicon.ico");
  ASSERT_GE(ico.size(), 22u);
  EXPECT_EQ(le16(ico, 0), 0u);
  EXPECT_EQ(le16(ico, 2), 1u);  // icon
  EXPECT_EQ(le16(ico, 4), 1u);  // one image
  EXPECT_EQ(ico[6], 0);         // 256 wide
  EXPECT_EQ(ico[7], 0);         // 256 high
  EXPECT_EQ(le16(ico, 12), 32u);
  const std::uint32_t size = le32(ico, 14), offset = le32(ico, 18);
  EXPECT_EQ(offset, 22u);
  ASSERT_EQ(std::size_t(offset) + size, ico.size());
  const DecodedPng png = decode_png(Bytes(ico.begin() + offset, ico.end()));
  EXPECT_EQ(png.width, 256u);
  EXPECT_EQ(png.height, 256u);
  const framework::Icon icon = context::default_window_icon();
  EXPECT_TRUE(png.rgba == Bytes(icon.rgba.begin(), icon.rgba.end()));
}

TEST(Icon, Png128IsThePadlockAt128) {
  const DecodedPng png = decode_png(read(std::filesystem::path(VELTOR_ARTWORK_DIR) / "128x128.png"));
  EXPECT_EQ(png.width, 128u);
  EXPECT_EQ(png.height, 128u);
  ASSERT_EQ(png.rgba.size(), 128u * 128u * 4u);
  EXPECT_EQ(png.rgba[3], 0);
  EXPECT_GT(opaque_pixels(png.rgba, 0x00, 0xdd, 0x82), 1000u);
  EXPECT_GT(opaque_pixels(png.rgba, 0x1c, 0x1c, 0x1e), 1000u);
}

}  // namespace
}  // namespace veltor::testing
