/*
 * Writes PNG and ICO files by hand, with zlib supplying only deflate and CRC-32. encode_png puts a
 * zero filter byte before each RGBA row, compresses all rows into one IDAT, and frames it with the
 * signature, IHDR and IEND through put_chunk. encode_ico wraps an already-encoded PNG in a
 * one-entry icon directory.
 */
#include "image_files.hpp"

#include <zlib.h>

#include <stdexcept>
#include <string_view>

namespace veltor::tools {
namespace {

// PNG integers are big-endian: 258 is written as 00 00 01 02.
void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}
// ICO fields are little-endian; put_le32 writes the low half first.
void put_le16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}
void put_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put_le16(out, v & 0xffff);
  put_le16(out, v >> 16);
}

// Length, type, data, and the CRC over type and data.
void put_chunk(std::vector<std::uint8_t>& out, std::string_view type,
               std::span<const std::uint8_t> data) {
  put_be32(out, std::uint32_t(data.size()));
  // The CRC covers type and data but not the length, so its start is noted after the length.
  const std::size_t type_at = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0, out.data() + type_at, uInt(out.size() - type_at));
  put_be32(out, std::uint32_t(crc));
}

}  // namespace

std::vector<std::uint8_t> encode_png(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                     std::uint32_t height) {
  const std::size_t row = std::size_t(width) * 4;
  // Rejects a mismatched buffer before any row is copied; a 2 x 2 image needs exactly 16 bytes.
  if (rgba.size() != row * height) throw std::invalid_argument("pixel count does not match size");
  std::vector<std::uint8_t> scanlines;
  // Each row is one filter byte followed by 4 bytes per pixel.
  scanlines.reserve((row + 1) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    scanlines.push_back(0);  // filter type None
    scanlines.insert(scanlines.end(), rgba.begin() + y * row, rgba.begin() + (y + 1) * row);
  }
  // Sized for the worst case, then trimmed to what compress2 reports.
  uLongf packed_size = compressBound(uLong(scanlines.size()));
  std::vector<std::uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, scanlines.data(), uLong(scanlines.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("zlib compression failed");
  packed.resize(packed_size);

  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> header;
  put_be32(header, width);
  put_be32(header, height);
  // Completes the 13-byte IHDR body after the two 4-byte dimensions.
  header.insert(header.end(), {8, 6, 0, 0, 0});  // depth, RGBA, deflate, adaptive, no interlace
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  return png;
}

std::vector<std::uint8_t> encode_ico(std::span<const std::uint8_t> png, std::uint32_t width,
                                     std::uint32_t height) {
  // A 6-byte directory header plus one 16-byte entry, so the PNG begins at offset 22.
  constexpr std::uint32_t kHeaderSize = 6 + 16;
  std::vector<std::uint8_t> ico;
  put_le16(ico, 0);  // reserved
  put_le16(ico, 1);  // icon
  put_le16(ico, 1);  // one image
  // The field holds one byte, and 0 stands for 256.
  ico.push_back(std::uint8_t(width >= 256 ? 0 : width));
  ico.push_back(std::uint8_t(height >= 256 ? 0 : height));
  ico.push_back(0);    // no palette
  ico.push_back(0);    // reserved
  put_le16(ico, 1);    // colour planes
  put_le16(ico, 32);   // bits per pixel
  put_le32(ico, std::uint32_t(png.size()));
  // Offset of the image data from the start of the file.
  put_le32(ico, kHeaderSize);
  ico.insert(ico.end(), png.begin(), png.end());
  return ico;
}

}  // namespace veltor::tools
