#include "povrun/formats.h"

namespace lumari::povrun {

std::optional<Image> ReadTarga(std::span<const std::uint8_t> b) {
  if (b.size() < 18) return std::nullopt;
  const std::size_t idLength = b[0];
  const int colourMapType = b[1];
  const int imageType = b[2];
  const int width = b[12] | b[13] << 8;
  const int height = b[14] | b[15] << 8;
  const int depth = b[16];
  const bool topDown = (b[17] & 0x20) != 0;
  if (colourMapType != 0 || imageType != 2 || (depth != 24 && depth != 32) || width == 0 || height == 0)
    return std::nullopt;
  const std::size_t step = static_cast<std::size_t>(depth / 8);
  const std::size_t start = 18 + idLength;
  const std::size_t need = static_cast<std::size_t>(width) * height * step;
  if (b.size() < start || b.size() - start < need) return std::nullopt;

  Image image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  for (int y = 0; y < height; ++y) {
    const int fileRow = topDown ? y : height - 1 - y;
    const std::uint8_t* src = b.data() + start + static_cast<std::size_t>(fileRow) * width * step;
    std::uint8_t* dst = image.rgb.data() + static_cast<std::size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x, src += step, dst += 3) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
  }
  return image;
}

namespace {
void Put16(std::vector<std::uint8_t>& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void AppendChannel(std::vector<std::uint8_t>& out, const Image& image, int row, int channel) {
  const std::uint8_t* src = image.rgb.data() + static_cast<std::size_t>(row) * image.width * 3 + channel;
  for (int x = 0; x < image.width; ++x) out.push_back(src[static_cast<std::size_t>(x) * 3]);
}
}  // namespace

std::vector<std::uint8_t> DumpFile(const Image& image, int firstRow, int lastRow) {
  std::vector<std::uint8_t> out;
  Put16(out, image.width);
  Put16(out, image.height);
  for (int row = firstRow; row <= lastRow; ++row) {
    Put16(out, row);
    for (int channel = 0; channel < 3; ++channel) AppendChannel(out, image, row, channel);
  }
  return out;
}

RawPlanes RawFiles(const Image& image, int firstRow, int lastRow) {
  RawPlanes planes;
  for (int row = firstRow; row <= lastRow; ++row) {
    AppendChannel(planes.red, image, row, 0);
    AppendChannel(planes.green, image, row, 1);
    AppendChannel(planes.blue, image, row, 2);
  }
  return planes;
}

}  // namespace lumari::povrun
