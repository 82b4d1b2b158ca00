// SPDX-License-Identifier: GPL-3.0-or-later
// The system's own icons, which message boxes show: a stop sign, an exclamation mark, an "i" and
// a question mark, drawn for Lumari pixel by pixel in the sixteen colours of the VGA palette.
#include <QImage>

#include <array>
#include <string_view>

#include "platform/qt/internal.h"

namespace lumari {

namespace {

// '.' shows the background; every other letter is one colour of the VGA palette.
QRgb ColourOf(char pixel) {
  switch (pixel) {
    case 'k': return qRgb(0, 0, 0);
    case 'r': return qRgb(255, 0, 0);
    case 'y': return qRgb(255, 255, 0);
    case 'b': return qRgb(0, 0, 255);
    case 'B': return qRgb(0, 0, 128);
    case 'w': return qRgb(255, 255, 255);
    default: return qRgba(0, 0, 0, 0);
  }
}

constexpr std::array<std::string_view, 32> kHand = {{
    "................................", ".........kkkkkkkkkkkkkk.........", "........kkrrrrrrrrrrrrkk........",
    ".......kkrrrrrrrrrrrrrrkk.......", "......kkrrrrrrrrrrrrrrrrkk......", ".....kkrrrrrrrrrrrrrrrrrrkk.....",
    "....kkrrrrrrrrrrrrrrrrrrrrkk....", "...kkrrrrrrrrrrrrrrrrrrrrrrkk...", "..kkrrrrrrrrrrrrrrrrrrrrrrrrkk..",
    ".kkrrrrrrrrrrrrrrrrrrrrrrrrrrkk.", ".krrrrrrrrrrrrrrrrrrrrrrrrrrrrk.", ".krrrrrrrrrrrrrrrrrrrrrrrrrrrrk.",
    ".krrrrrrrrrrrrrrrrrrrrrrrrrrrrk.", ".krrrrwwwwwwwwwwwwwwwwwwwwrrrrk.", ".krrrrwwwwwwwwwwwwwwwwwwwwrrrrk.",
    ".krrrrwwwwwwwwwwwwwwwwwwwwrrrrk.", ".krrrrwwwwwwwwwwwwwwwwwwwwrrrrk.", ".krrrrwwwwwwwwwwwwwwwwwwwwrrrrk.",
    ".krrrrwwwwwwwwwwwwwwwwwwwwrrrrk.", ".krrrrrrrrrrrrrrrrrrrrrrrrrrrrk.", ".krrrrrrrrrrrrrrrrrrrrrrrrrrrrk.",
    ".krrrrrrrrrrrrrrrrrrrrrrrrrrrrk.", ".kkrrrrrrrrrrrrrrrrrrrrrrrrrrkk.", "..kkrrrrrrrrrrrrrrrrrrrrrrrrkk..",
    "...kkrrrrrrrrrrrrrrrrrrrrrrkk...", "....kkrrrrrrrrrrrrrrrrrrrrkk....", ".....kkrrrrrrrrrrrrrrrrrrkk.....",
    "......kkrrrrrrrrrrrrrrrrkk......", ".......kkrrrrrrrrrrrrrrkk.......", "........kkrrrrrrrrrrrrkk........",
    ".........kkkkkkkkkkkkkk.........", "................................",
}};
constexpr std::array<std::string_view, 32> kExclamation = {{
    "................................", "...............kk...............", "..............kkkk..............",
    "..............kyyk..............", ".............kkyykk.............", ".............kyyyyk.............",
    "............kkyyyykk............", "............kyyyyyyk............", "...........kkyyyyyykk...........",
    "...........kyyyyyyyyk...........", "..........kkyykkkkyykk..........", "..........kyyykkkkyyyk..........",
    ".........kkyyykkkkyyykk.........", ".........kyyyykkkkyyyyk.........", "........kkyyyykkkkyyyykk........",
    "........kyyyyykkkkyyyyyk........", ".......kkyyyyykkkkyyyyykk.......", ".......kyyyyyykkkkyyyyyyk.......",
    "......kyyyyyyykkkkyyyyyyyk......", "......kyyyyyyykkkkyyyyyyyk......", ".....kyyyyyyyykkkkyyyyyyyyk.....",
    ".....kyyyyyyyyyyyyyyyyyyyyk.....", "....kyyyyyyyyyyyyyyyyyyyyyyk....", "....kyyyyyyyyykkkkyyyyyyyyyk....",
    "...kyyyyyyyyyykkkkyyyyyyyyyyk...", "...kyyyyyyyyyykkkkyyyyyyyyyyk...", "..kyyyyyyyyyyyyyyyyyyyyyyyyyyk..",
    "..kyyyyyyyyyyyyyyyyyyyyyyyyyyk..", ".kyyyyyyyyyyyyyyyyyyyyyyyyyyyyk.", "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
    "................................", "................................",
}};
constexpr std::array<std::string_view, 32> kAsterisk = {{
    "................................", "............kkkkkkkk............", ".........kkkbbbbbbbbkkk.........",
    "........kkbbbbbbbbbbbbkk........", "......kkbbbbbbbbbbbbbbbbkk......", ".....kkbbbbbbbbbbbbbbbbbbkk.....",
    "....kkbbbbbbbbwwwwbbbbbbbbkk....", "....kbbbbbbbbbwwwwbbbbbbbbbk....", "...kbbbbbbbbbbwwwwbbbbbbbbbbk...",
    "..kkbbbbbbbbbbbbbbbbbbbbbbbbkk..", "..kbbbbbbbbbbbbbbbbbbbbbbbbbbk..", "..kbbbbbbbbbbbbbbbbbbbbbbbbbbk..",
    ".kbbbbbbbbbbwwwwwwbbbbbbbbbbbbk.", ".kbbbbbbbbbbwwwwwwbbbbbbbbbbbbk.", ".kbbbbbbbbbbbbwwwwbbbbbbbbbbbbk.",
    ".kbbbbbbbbbbbbwwwwbbbbbbbbbbbbk.", ".kbbbbbbbbbbbbwwwwbbbbbbbbbbbbk.", ".kbbbbbbbbbbbbwwwwbbbbbbbbbbbbk.",
    ".kbbbbbbbbbbbbwwwwbbbbbbbbbbbbk.", ".kbbbbbbbbbbbbwwwwbbbbbbbbbbbbk.", "..kbbbbbbbbbbbwwwwbbbbbbbbbbbk..",
    "..kbbbbbbbbbbbwwwwbbbbbbbbbbbk..", "..kkbbbbbbbbbbwwwwbbbbbbbbbbkk..", "...kbbbbbbbbwwwwwwwwbbbbbbbbk...",
    "....kbbbbbbbwwwwwwwwbbbbbbbk....", "....kkbbbbbbbbbbbbbbbbbbbbkk....", ".....kkbbbbbbbbbbbbbbbbbbkk.....",
    "......kkbbbbbbbbbbbbbbbbkk......", "........kkbbbbbbbbbbbbkk........", ".........kkkbbbbbbbbkkk.........",
    "............kkkkkkkk............", "................................",
}};
constexpr std::array<std::string_view, 32> kQuestion = {{
    "................................", "............kkkkkkkk............", ".........kkkwwwwwwwwkkk.........",
    "........kkwwwwwwwwwwwwkk........", "......kkwwwwwwwwwwwwwwwwkk......", ".....kkwwwwwwwwwwwwwwwwwwkk.....",
    "....kkwwwwwwwwwwwwwwwwwwwwkk....", "....kwwwwwwwwBBBBBBwwwwwwwwk....", "...kwwwwwwwwBBBBBBBBwwwwwwwwk...",
    "..kkwwwwwwwwBBBwwBBBwwwwwwwwkk..", "..kwwwwwwwwwBBBwwBBBwwwwwwwwwk..", "..kwwwwwwwwwwwwwwBBBwwwwwwwwwk..",
    ".kwwwwwwwwwwwwwwBBBwwwwwwwwwwwk.", ".kwwwwwwwwwwwwwBBBwwwwwwwwwwwwk.", ".kwwwwwwwwwwwwwBBBwwwwwwwwwwwwk.",
    ".kwwwwwwwwwwwwwBBBwwwwwwwwwwwwk.", ".kwwwwwwwwwwwwwwwwwwwwwwwwwwwwk.", ".kwwwwwwwwwwwwwBBBwwwwwwwwwwwwk.",
    ".kwwwwwwwwwwwwwBBBwwwwwwwwwwwwk.", ".kwwwwwwwwwwwwwBBBwwwwwwwwwwwwk.", "..kwwwwwwwwwwwwwwwwwwwwwwwwwwk..",
    "..kwwwwwwwwwwwwwwwwwwwwwwwwwwk..", "..kkwwwwwwwwwwwwwwwwwwwwwwwwkk..", "...kwwwwwwwwwwwwwwwwwwwwwwwwk...",
    "....kwwwwwwwwwwwwwwwwwwwwwwk....", "....kkwwwwwwwwwwwwwwwwwwwwkk....", ".....kkwwwwwwwwwwwwwwwwwwkk.....",
    "......kkwwwwwwwwwwwwwwwwkk......", "........kkwwwwwwwwwwwwkk........", ".........kkkwwwwwwwwkkk.........",
    "............kkkkkkkk............", "................................",
}};

struct SystemIconArt {
  std::string_view name;
  const std::array<std::string_view, 32>* rows;
};
constexpr std::array<SystemIconArt, 4> kArt = {{
    {kSystemIconHand, &kHand},
    {kSystemIconExclamation, &kExclamation},
    {kSystemIconAsterisk, &kAsterisk},
    {kSystemIconQuestion, &kQuestion},
}};

}  // namespace

QImage SystemIconImage(std::string_view name) {
  for (const SystemIconArt& art : kArt) {
    if (art.name != name) continue;
    QImage image(32, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        image.setPixel(x, y, ColourOf((*art.rows)[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]));
    return image;
  }
  return {};
}

}  // namespace lumari
