// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The image files of POV-Ray 2.x, made row by row from the 16-bit image that POV-Ray 3.7
// renders, so that the runner's memory grows with the width of an image, not its area.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "povrun/plan.h"

namespace lumari::povrun {

// The header of a binary PPM (P6) with a largest value of 65535, comments allowed.
struct PpmHeader {
  Size size;
  std::size_t samplesAt = 0;  // where the samples begin: big-endian red, green, blue per pixel
};
std::optional<PpmHeader> ReadPpmHeader(std::span<const std::uint8_t> start);

// True when `file` is a 16-bit PPM that holds all of its samples.
bool PpmIsWhole(const std::filesystem::path& file);

// The rows of one image, read from 16-bit PPM files of its size, each giving its own rows.
class PpmRows {
 public:
  struct Part {
    std::filesystem::path file;
    int firstRow = 1, lastRow = 1;  // counted from 1, both included
  };
  PpmRows() = default;
  ~PpmRows();
  PpmRows(const PpmRows&) = delete;
  PpmRows& operator=(const PpmRows&) = delete;

  // Why the parts cannot give the image: a file that cannot be read, is no 16-bit PPM, is short
  // or holds another size; empty when they can.
  std::string Open(const std::vector<Part>& parts, Size size);
  // Row `row` (from 1): red, green, blue per pixel, 65535 full; black where no part gives it.
  bool Read(int row, std::vector<std::uint16_t>& rgb);

 private:
  struct OpenPart {
    Part part;
    int fd = -1;
    std::size_t samplesAt = 0;
  };
  std::vector<OpenPart> parts_;
  Size size_;
  std::vector<std::uint8_t> buffer_;
};

// The bytes of the files of one format, row by row. TARGA rounds each colour to 255 levels, as
// 3.7 rounds its own; dump and raw floor it, as 2.x did. Pixels outside the asked area are black,
// and dump and raw hold only its rows.
class Encoder {
 public:
  Encoder(Format format, Size size, Area area) : format_(format), size_(size), area_(area) {}
  std::size_t Files() const { return format_ == Format::Raw ? 3 : format_ == Format::None ? 0 : 1; }
  std::vector<std::string> Headers() const;
  // Appends to each file's bytes those of row `row` (from 1).
  void Row(int row, std::span<const std::uint16_t> rgb, std::vector<std::string>& bytes) const;
  std::vector<std::uint64_t> Lengths() const;

 private:
  Format format_;
  Size size_;
  Area area_;
};

// Why the written `files` do not hold the image the encoder describes (a header of another size,
// another length, dump lines that are not the asked rows); empty when they do.
std::string CheckWritten(const std::vector<std::filesystem::path>& files, Format format, Size size, Area area);

// Writes the files of `format` from `rows`, each first beside its place and read back, then put
// in place; the reason when it could not, and then nothing was replaced.
std::string WriteImageFiles(PpmRows& rows, Format format, Size size, Area area,
                            const std::vector<std::filesystem::path>& files);

}  // namespace lumari::povrun
