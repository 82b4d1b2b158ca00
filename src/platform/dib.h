// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Packed device-independent bitmaps: a BITMAPINFOHEADER, a colour table, bottom-up pixel rows.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lumari {

struct BitmapInfoHeader {
  std::uint32_t biSize;
  std::int32_t biWidth;
  std::int32_t biHeight;
  std::uint16_t biPlanes;
  std::uint16_t biBitCount;
  std::uint32_t biCompression;
  std::uint32_t biSizeImage;
  std::int32_t biXPelsPerMeter;
  std::int32_t biYPelsPerMeter;
  std::uint32_t biClrUsed;
  std::uint32_t biClrImportant;
};
inline constexpr std::size_t kBitmapInfoHeaderSize = 40;

// The header's fields, read little-endian; nullopt when there are fewer than 40 bytes.
std::optional<BitmapInfoHeader> ReadBitmapInfoHeader(std::span<const std::uint8_t> bytes);

// Bytes in one stored row: padded to a multiple of 4.
std::size_t DibStride(std::int32_t width, std::uint16_t bitCount);

// A decoded uncompressed bitmap of 4 or 8 bits per pixel, top row first.
struct DecodedDib {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> colourTable;  // RGBQUADs: blue, green, red, reserved
  std::vector<std::uint8_t> indices;          // width * height colour indices
};

// nullopt for anything but a whole uncompressed bitmap of 4 or 8 bits with its colour table.
std::optional<DecodedDib> DecodeDib(std::span<const std::uint8_t> bytes);

}  // namespace lumari
