// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The image files of POV-Ray 2.x, made from the 16-bit image that POV-Ray 3.7 renders.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lumari::povrun {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint16_t> rgb;  // red, green, blue per pixel, top row first; 65535 is full
};

// A binary PPM (P6) with a largest value of 65535, comments in its header allowed; nullopt for
// anything else.
std::optional<Image> ReadPpm16(std::span<const std::uint8_t> bytes);

// An uncompressed 24-bit TARGA, top row first, each byte the colour rounded to 255 levels, as
// 3.7 rounds its own TARGA.
std::vector<std::uint8_t> TargaFile(const Image& image);

// The dump (QRT) format: width and height as 16-bit little-endian numbers, then for each line
// from `firstRow` to `lastRow` (0-based, inclusive) its number and its red, green and blue bytes.
// Each byte is floor(colour x 255), as 2.x wrote it.
std::vector<std::uint8_t> DumpFile(const Image& image, int firstRow, int lastRow);

// The raw format: three planes, red, green and blue, each width x height bytes of the lines
// from `firstRow` to `lastRow`, with the bytes of the dump format.
struct RawPlanes {
  std::vector<std::uint8_t> red, green, blue;
};
RawPlanes RawFiles(const Image& image, int firstRow, int lastRow);

}  // namespace lumari::povrun
