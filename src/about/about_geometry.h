#pragma once
// Where the About box and its picture go, in the 16-bit arithmetic of the original.
#include <cstdint>

namespace lumari {

struct Point16 {
  std::int16_t x, y;
  friend bool operator==(const Point16&, const Point16&) = default;
};

// The top-left corner that centres a window of this size on the screen.
Point16 CentreOnScreen(std::int16_t width, std::int16_t height, int screenWidth, int screenHeight);

// The picture's top-left corner: centred across the client area, its middle a quarter of the way down.
Point16 PicturePosition(std::int16_t clientRight, std::int16_t clientBottom, std::int32_t biWidth, std::int32_t biHeight);

}  // namespace lumari
