// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/about_picture.h"

#include "platform/dib.h"

namespace lumari {

namespace {
std::int16_t I16(long value) { return static_cast<std::int16_t>(value); }
}  // namespace

Point16 CentreOnScreen(std::int16_t width, std::int16_t height, int screenWidth, int screenHeight) {
  return {I16(I16(I16(screenWidth) - width) / 2), I16(I16(I16(screenHeight) - height) / 2)};
}

// Example: right 300, biWidth 101, bottom 200 and biHeight 60 give (150 − 50, 50 − 30) = (100,
// 20).
Point16 PicturePosition(std::int16_t clientRight, std::int16_t clientBottom, std::int32_t biWidth,
                        std::int32_t biHeight) {
  // The two widths are halved separately, each truncating toward zero.
  return {I16(I16(clientRight / 2) - I16(biWidth / 2)), I16(I16(clientBottom / 4) - I16(biHeight / 2))};
}

std::optional<LogPalette> BuildPicturePalette(std::span<const std::uint8_t> picture) {
  const auto lpinfo = ReadBitmapInfoHeader(picture);
  // The header must be readable, give at most 256 colours and fit in the picture, and biClrUsed
  // four-byte entries must fit after it; dividing avoids overflow. For example, 1000 bytes with
  // biSize 40 leave room for 240 entries.
  if (!lpinfo || lpinfo->biClrUsed > 256 || lpinfo->biSize > picture.size() ||
      (picture.size() - lpinfo->biSize) / 4 < lpinfo->biClrUsed)
    return std::nullopt;
  LogPalette npPal;
  npPal.palVersion = 0x300;
  npPal.palNumEntries = static_cast<std::uint16_t>(lpinfo->biClrUsed);
  const std::uint8_t* lpRGB = picture.data() + lpinfo->biSize;
  for (std::uint16_t wi = 0; wi < lpinfo->biClrUsed; ++wi, lpRGB += 4)
    npPal.palPalEntry.push_back({lpRGB[2], lpRGB[1], lpRGB[0], 0});
  return npPal;
}

}  // namespace lumari
