// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/formats.h"

#include <cctype>

namespace lumari::povrun {

namespace {

constexpr unsigned kFull = 65535;

std::uint8_t Rounded(std::uint16_t v) { return static_cast<std::uint8_t>((v * 255u + kFull / 2) / kFull); }
std::uint8_t Floored(std::uint16_t v) { return static_cast<std::uint8_t>(v * 255u / kFull); }

// The next number of a PPM header, skipping blanks and '#' comments; nullopt at the end.
std::optional<unsigned> HeaderNumber(std::span<const std::uint8_t> b, std::size_t& at) {
  while (at < b.size()) {
    if (b[at] == '#') {
      while (at < b.size() && b[at] != '\n') ++at;
    } else if (std::isspace(b[at])) {
      ++at;
    } else {
      break;
    }
  }
  if (at >= b.size() || !std::isdigit(b[at])) return std::nullopt;
  unsigned value = 0;
  while (at < b.size() && std::isdigit(b[at])) {
    if (value > 100000000) return std::nullopt;
    value = value * 10 + (b[at++] - '0');
  }
  return value;
}

void Put16(std::vector<std::uint8_t>& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void AppendChannel(std::vector<std::uint8_t>& out, const Image& image, int row, int channel) {
  const std::uint16_t* src = image.rgb.data() + static_cast<std::size_t>(row) * image.width * 3 + channel;
  for (int x = 0; x < image.width; ++x) out.push_back(Floored(src[static_cast<std::size_t>(x) * 3]));
}

}  // namespace

std::optional<Image> ReadPpm16(std::span<const std::uint8_t> b) {
  if (b.size() < 2 || b[0] != 'P' || b[1] != '6') return std::nullopt;
  std::size_t at = 2;
  const auto width = HeaderNumber(b, at), height = HeaderNumber(b, at), most = HeaderNumber(b, at);
  if (!width || !height || !most || *most != kFull || *width == 0 || *height == 0 || at >= b.size() ||
      !std::isspace(b[at]))
    return std::nullopt;
  ++at;  // the one blank that ends the header
  const std::size_t samples = static_cast<std::size_t>(*width) * *height * 3;
  if (b.size() - at < samples * 2) return std::nullopt;
  Image image{static_cast<int>(*width), static_cast<int>(*height), std::vector<std::uint16_t>(samples)};
  for (std::size_t i = 0; i < samples; ++i, at += 2) image.rgb[i] = static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
  return image;
}

std::vector<std::uint8_t> TargaFile(const Image& image) {
  std::vector<std::uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(out, image.width);
  Put16(out, image.height);
  out.push_back(24);
  out.push_back(0x20);  // top row first
  out.reserve(out.size() + image.rgb.size());
  for (std::size_t i = 0; i < image.rgb.size(); i += 3)
    out.insert(out.end(), {Rounded(image.rgb[i + 2]), Rounded(image.rgb[i + 1]), Rounded(image.rgb[i])});
  return out;
}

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
