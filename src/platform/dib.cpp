// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dib.h"

#include <vector>

namespace lumari {

namespace {
// Little-endian, with the byte at `at` the lowest. The caller must supply four bytes from `at`;
// the 40-byte check in ReadBitmapInfoHeader covers offsets up to 36.
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) {
  // Both bytes are promoted to int before the shift and narrowed afterwards.
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
}  // namespace

std::optional<BitmapInfoHeader> ReadBitmapInfoHeader(std::span<const std::uint8_t> b) {
  if (b.size() < kBitmapInfoHeaderSize) return std::nullopt;
  // The fields are taken in header order at offsets 0 to 36; the signed ones reinterpret the same
  // 32 bits.
  return BitmapInfoHeader{U32(b, 0),
                          static_cast<std::int32_t>(U32(b, 4)),
                          static_cast<std::int32_t>(U32(b, 8)),
                          U16(b, 12),
                          U16(b, 14),
                          U32(b, 16),
                          U32(b, 20),
                          static_cast<std::int32_t>(U32(b, 24)),
                          static_cast<std::int32_t>(U32(b, 28)),
                          U32(b, 32),
                          U32(b, 36)};
}

std::size_t DibStride(std::int32_t width, std::uint16_t bitCount) {
  // Width 5 at 4 bits is 20 bits; (20 + 31) / 32 = 1 word, so 4 bytes. Width 10 at 8 bits gives
  // (80 + 31) / 32 = 3 words, so 12 bytes.
  return ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4;
}

std::optional<DecodedDib> DecodeDib(std::span<const std::uint8_t> bytes) {
  const auto h = ReadBitmapInfoHeader(bytes);
  // biSize may exceed 40, and the colour table then starts after the larger header.
  if (!h || h->biSize < kBitmapInfoHeaderSize || h->biCompression != 0 || h->biPlanes != 1) return std::nullopt;
  if (h->biBitCount != 4 && h->biBitCount != 8) return std::nullopt;
  if (h->biWidth <= 0 || h->biHeight <= 0 || h->biWidth > 32768 || h->biHeight > 32768) return std::nullopt;
  // A biClrUsed of zero means a full table: 16 entries at 4 bits, 256 at 8.
  const std::size_t colours = h->biClrUsed ? h->biClrUsed : (std::size_t{1} << h->biBitCount);
  if (colours > (std::size_t{1} << h->biBitCount)) return std::nullopt;
  const std::size_t tableAt = h->biSize;
  // For a 40-byte header and a full 4-bit table, the pixels start at 40 + 16 * 4 = 104.
  const std::size_t bitsAt = tableAt + colours * 4;
  const std::size_t stride = DibStride(h->biWidth, h->biBitCount);
  // Dividing the bytes left by the stride counts the whole rows present without multiplying stride
  // by height. The stride is never zero, because the width is positive.
  if (bytes.size() < bitsAt || (bytes.size() - bitsAt) / stride < static_cast<std::size_t>(h->biHeight))
    return std::nullopt;

  DecodedDib dib;
  dib.width = h->biWidth;
  dib.height = h->biHeight;
  // A view into `bytes`: the caller's buffer must outlive the returned DecodedDib.
  dib.colourTable = bytes.subspan(tableAt, colours * 4);
  dib.indices.resize(static_cast<std::size_t>(dib.width) * dib.height);
  for (int row = 0; row < dib.height; ++row) {
    // Rows are stored bottom-up, so with height 3 output row 0 reads stored row 2.
    const std::uint8_t* src = bytes.data() + bitsAt + stride * static_cast<std::size_t>(dib.height - 1 - row);
    std::uint8_t* dst = dib.indices.data() + static_cast<std::size_t>(row) * dib.width;
    for (int x = 0; x < dib.width; ++x) {
      // At 4 bits an even x takes the high nibble and an odd x the low one: byte 0x3A gives 3,
      // then 10.
      std::uint8_t index =
          h->biBitCount == 8 ? src[x] : static_cast<std::uint8_t>((x % 2 ? src[x / 2] : src[x / 2] >> 4) & 0x0F);
      // An index past the colour table becomes 0, so every index names an entry that exists.
      dst[x] = index < colours ? index : 0;
    }
  }
  return dib;
}

}  // namespace lumari
