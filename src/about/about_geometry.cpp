#include "about/about_geometry.h"

namespace lumari {

namespace {
std::int16_t I16(long value) { return static_cast<std::int16_t>(value); }
}  // namespace

Point16 CentreOnScreen(std::int16_t width, std::int16_t height, int screenWidth, int screenHeight) {
  return {I16(I16(I16(screenWidth) - width) / 2), I16(I16(I16(screenHeight) - height) / 2)};
}

Point16 PicturePosition(std::int16_t clientRight, std::int16_t clientBottom, std::int32_t biWidth,
                        std::int32_t biHeight) {
  // The two widths are halved separately, each truncating toward zero.
  return {I16(I16(clientRight / 2) - I16(biWidth / 2)), I16(I16(clientBottom / 4) - I16(biHeight / 2))};
}

}  // namespace lumari
