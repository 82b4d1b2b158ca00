// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The image files of POV-Ray 2.x, made row by row from the image that POV-Ray 3.7 renders (its own
// TARGA, or a 16-bit PPM for the formats that floor each colour), so that the runner's memory
// grows with the width of an image, not its area.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "povrun/plan.h"

namespace lumari::povrun {

// The header of an image that 3.7 renders into: a binary PPM (P6) with a largest value of 65535,
// comments allowed, or an uncompressed 24-bit TARGA.
struct RenderedHeader {
  Size size;
  std::size_t samplesAt = 0;  // where the pixels begin
  bool targa = false;         // blue, green, red bytes; else big-endian 16-bit red, green, blue
  bool topFirst = true;
  std::uint64_t RowBytes() const { return static_cast<std::uint64_t>(size.width) * (targa ? 3 : 6); }
};
std::optional<RenderedHeader> ReadRenderedHeader(std::span<const std::uint8_t> start);

// True when `file` is such an image and holds all of its pixels.
bool RenderedIsWhole(const std::filesystem::path& file);

// What is wrong with `file` as a 16-bit image of `size` as POV-Ray renders it, to the byte: its
// header, its size, its length, anything before or after it; empty when nothing is. Said as what
// came instead ("it sent ...").
std::string ImageProblem(const std::filesystem::path& file, Size size);

// The rows of one image, read from rendered images of its size, each giving its own rows.
class RenderedRows {
 public:
  struct Part {
    std::filesystem::path file;
    int firstRow = 1, lastRow = 1;  // counted from 1, both included
  };
  RenderedRows() = default;
  ~RenderedRows();
  RenderedRows(const RenderedRows&) = delete;
  RenderedRows& operator=(const RenderedRows&) = delete;

  // Why the parts cannot give the image: a file that cannot be read, is no image 3.7 renders, is
  // short or holds another size; empty when they can.
  std::string Open(const std::vector<Part>& parts, Size size);
  // Row `row` (from 1): red, green, blue per pixel, 65535 full (a TARGA's byte v as v x 257,
  // which rounds back to v); black where no part gives it.
  bool Read(int row, std::vector<std::uint16_t>& rgb);

 private:
  struct OpenPart {
    Part part;
    int fd = -1;
    RenderedHeader header;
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
// in place; the reason when it could not, and then nothing was replaced. Each file beside its
// place is listed in `record` ("INODE PATH" a line; none when empty) before a byte is written, so
// that one left by a runner that was killed can be known as ours and removed.
std::string WriteImageFiles(RenderedRows& rows, Format format, Size size, Area area,
                            const std::vector<std::filesystem::path>& files, const std::filesystem::path& record);

}  // namespace lumari::povrun
