#pragma once
// The image files of POV-Ray 2.x that 3.7 no longer writes, made from the TARGA it does write.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumari::povrun {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // red, green, blue per pixel, top row first
};

// An uncompressed 24- or 32-bit TARGA (either row order); nullopt for anything else.
std::optional<Image> ReadTarga(std::span<const std::uint8_t> bytes);

// The dump (QRT) format: width and height as 16-bit little-endian numbers, then for each line
// from `firstRow` to `lastRow` (0-based, inclusive) its number and its red, green and blue bytes.
std::vector<std::uint8_t> DumpFile(const Image& image, int firstRow, int lastRow);

// The raw format: three planes, red, green and blue, each width x height bytes of the lines
// from `firstRow` to `lastRow`.
struct RawPlanes {
  std::vector<std::uint8_t> red, green, blue;
};
RawPlanes RawFiles(const Image& image, int firstRow, int lastRow);

}  // namespace lumari::povrun
