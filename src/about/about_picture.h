// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The About box's arithmetic and its picture's palette, apart from any window.
#include <cstdint>
#include <optional>
#include <span>

#include "platform/ui.h"

namespace lumari {

// Positions are 16-bit numbers, as the box's window coordinates are: every step truncates toward
// zero and wraps past 32767, so that the box and its picture land where this arithmetic puts them
// on any screen.
struct Point16 {
  std::int16_t x, y;
  friend bool operator==(const Point16&, const Point16&) = default;
};

// The top-left corner that centres a window of this size on the screen.
Point16 CentreOnScreen(std::int16_t width, std::int16_t height, int screenWidth, int screenHeight);

// The picture's top-left corner: centred across the client area, its middle a quarter of the way down.
Point16 PicturePosition(std::int16_t clientRight, std::int16_t clientBottom, std::int32_t biWidth,
                        std::int32_t biHeight);

// The picture's palette: one entry per colour of its table (biClrUsed of them), red, green and
// blue taken from the table's blue, green, red order. nullopt when the picture is missing or
// its header does not describe the table that follows it.
std::optional<LogPalette> BuildPicturePalette(std::span<const std::uint8_t> picture);

}  // namespace lumari
