#pragma once
// Reads back the PNG files the artwork program writes, independently of its encoder
// (signature, chunk CRCs, header, inflated size, pixels): every check is a test expectation.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace veltor::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::uint32_t be32(const Bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
         std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
inline std::uint32_t le16(const Bytes& b, std::size_t at) { return b[at] | std::uint32_t(b[at + 1]) << 8; }
inline std::uint32_t le32(const Bytes& b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

struct DecodedPng {
  std::uint32_t width = 0, height = 0;
  Bytes rgba;
};

// Parses an unfiltered 8-bit RGBA PNG as our encoder writes it; every check is an expectation.
inline DecodedPng decode_png(const Bytes& png) {
  DecodedPng out;
  const Bytes signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_TRUE(png.size() > 8 && std::equal(signature.begin(), signature.end(), png.begin()));
  std::vector<std::string> types;
  Bytes idat;
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = be32(png, at);
    EXPECT_LE(at + 12 + length, png.size());
    if (at + 12 + length > png.size()) break;
    const std::string type(png.begin() + at + 4, png.begin() + at + 8);
    types.push_back(type);
    const uLong crc = crc32(0, png.data() + at + 4, uInt(length + 4));
    EXPECT_EQ(be32(png, at + 8 + length), crc) << type;
    const std::size_t data = at + 8;
    if (type == "IHDR") {
      EXPECT_EQ(length, 13u);
      out.width = be32(png, data);
      out.height = be32(png, data + 4);
      EXPECT_EQ(png[data + 8], 8);   // bit depth
      EXPECT_EQ(png[data + 9], 6);   // RGBA
      EXPECT_EQ(png[data + 12], 0);  // not interlaced
    } else if (type == "IDAT") {
      idat.insert(idat.end(), png.begin() + data, png.begin() + data + length);
    }
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size());
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

  const std::size_t row = std::size_t(out.width) * 4 + 1;
  Bytes raw(row * out.height + 1);  // one spare byte shows a stream that inflates too long
  uLongf raw_size = uLongf(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &raw_size, idat.data(), uLong(idat.size())), Z_OK);
  EXPECT_EQ(raw_size, row * out.height);
  for (std::uint32_t y = 0; y < out.height && raw_size == row * out.height; ++y) {
    EXPECT_EQ(raw[y * row], 0) << "filter of row " << y;
    out.rgba.insert(out.rgba.end(), raw.begin() + y * row + 1, raw.begin() + (y + 1) * row);
  }
  return out;
}

inline std::size_t opaque_pixels(const Bytes& rgba, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
    if (rgba[i] == r && rgba[i + 1] == g && rgba[i + 2] == b && rgba[i + 3] == 255) ++n;
  return n;
}

}  // namespace veltor::testing
