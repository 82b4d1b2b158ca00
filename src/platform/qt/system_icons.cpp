// SPDX-License-Identifier: GPL-3.0-or-later
// The system's own icons, which message boxes show: a stop sign, an exclamation mark, an "i" and
// a question mark; and the folders of the Open dialog. Drawn for Lumari pixel by pixel in the
// sixteen colours of the VGA palette.
#include <QImage>

#include <array>
#include <string_view>

#include "platform/qt/internal.h"

namespace lumari {

namespace {

// '.' shows the background; every other letter is one colour of the VGA palette.
QRgb ColourOf(char pixel) {
  // Any letter outside these cases, '.' included, falls to the default and gives a pixel with
  // alpha zero, so a mistyped letter shows as background rather than as a colour.
  switch (pixel) {
    // Each named colour is built with qRgb and so is fully opaque; only the default carries
    // transparency, and Picture's ARGB32 image keeps it.
    case 'k': return qRgb(0, 0, 0);
    case 'r': return qRgb(255, 0, 0);
    case 'y': return qRgb(255, 255, 0);
    case 'b': return qRgb(0, 0, 255);
    case 'B': return qRgb(0, 0, 128);
    case 'w': return qRgb(255, 255, 255);
    default: return qRgba(0, 0, 0, 0);
  }
}

// The stop sign with its word, as Windows 3.1 drew it.
constexpr std::array<std::string_view, 32> kHand = {{
    "................................", ".........kkkkkkkkkkkkkk.........", "........kkrrrrrrrrrrrrkk........",
    ".......kkrrrrrrrrrrrrrrkk.......", "......kkrrrrrrrrrrrrrrrrkk......", ".....kkrrrrrrrrrrrrrrrrrrkk.....",
    "....kkrrrrrrrrrrrrrrrrrrrrkk....", "...kkrrrrrrrrrrrrrrrrrrrrrrkk...", "..kkrrrrrrrrrrrrrrrrrrrrrrrrkk..",
    ".kkrrrrrrrrrrrrrrrrrrrrrrrrrrkk.", ".krrrrrrrrrrrrrrrrrrrrrrrrrrrrk.", ".krrrrrrrrrrrrrrrrrrrrrrrrrrrrk.",
    ".krrrrwwwrrwwwwwrrwwwrrwwwwrrrk.", ".krrrwrrrwrrrwrrrwrrrwrwrrrwrrk.", ".krrrwrrrrrrrwrrrwrrrwrwrrrwrrk.",
    ".krrrrwwwrrrrwrrrwrrrwrwwwwrrrk.", ".krrrrrrrwrrrwrrrwrrrwrwrrrrrrk.", ".krrrwrrrwrrrwrrrwrrrwrwrrrrrrk.",
    ".krrrrwwwrrrrwrrrrwwwrrwrrrrrrk.", ".krrrrrrrrrrrrrrrrrrrrrrrrrrrrk.", ".krrrrrrrrrrrrrrrrrrrrrrrrrrrrk.",
    ".krrrrrrrrrrrrrrrrrrrrrrrrrrrrk.", ".kkrrrrrrrrrrrrrrrrrrrrrrrrrrkk.", "..kkrrrrrrrrrrrrrrrrrrrrrrrrkk..",
    "...kkrrrrrrrrrrrrrrrrrrrrrrkk...", "....kkrrrrrrrrrrrrrrrrrrrrkk....", ".....kkrrrrrrrrrrrrrrrrrrkk.....",
    "......kkrrrrrrrrrrrrrrrrkk......", ".......kkrrrrrrrrrrrrrrkk.......", "........kkrrrrrrrrrrrrkk........",
    ".........kkkkkkkkkkkkkk.........", "................................",
}};
// Drawn on the same 32-by-32 grid and in the same letters as kHand, so SystemIconImage gives all
// four message-box icons one size; each row must be as long as the first, because Picture takes
// the width from the first row.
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
// Uses 'b' for its fill where kQuestion uses the darker 'B'; both map through ColourOf like the
// other tables.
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
// Its outline and corners, like kAsterisk's, are left as '.', which ColourOf turns transparent so
// the box's background shows around the icon.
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

// The folders of the Open dialog's list of folders, closed and open.
constexpr std::array<std::string_view, 11> kClosedFolder = {{
    ".kkkkk..........",
    "kyyyyyk.........",
    "kyyyyyykkkkkkkk.",
    "kyyyyyyyyyyyyyk.",
    "kyyyyyyyyyyyyyk.",
    "kyyyyyyyyyyyyyk.",
    "kyyyyyyyyyyyyyk.",
    "kyyyyyyyyyyyyyk.",
    "kyyyyyyyyyyyyyk.",
    "kkkkkkkkkkkkkkk.",
    "................",
}};
// Same 16-by-11 grid as kClosedFolder, so FolderImage returns a picture of one size whether the
// folder is open or closed.
constexpr std::array<std::string_view, 11> kOpenFolder = {{
    ".kkkkk..........",
    "kwwwwwk.........",
    "kwwwwwwkkkkkkk..",
    "kwwkkkkkkkkkkkkk",
    "kwkyyyyyyyyyyyyk",
    "kwkyyyyyyyyyyyk.",
    "kkyyyyyyyyyyyyk.",
    "kkyyyyyyyyyyyk..",
    "kyyyyyyyyyyyyk..",
    "kkkkkkkkkkkkk...",
    "................",
}};

// The height comes from the array's type and the width from its first row: a 32-row icon table
// gives a 32-by-32 image, a folder table 16 by 11.
template <std::size_t Rows>
QImage Picture(const std::array<std::string_view, Rows>& rows) {
  // Only the first row fixes the width; every other row is indexed up to this width, so all rows
  // must be at least as long.
  const int width = static_cast<int>(rows[0].size());
  // Format_ARGB32 keeps the alpha that ColourOf returns, which is what leaves the '.' pixels
  // transparent when the image is drawn.
  QImage image(width, static_cast<int>(Rows), QImage::Format_ARGB32);
  // Every pixel is set once through setPixel, row by row: a 32-by-32 icon takes 1024 calls, a
  // folder 176.
  for (int y = 0; y < static_cast<int>(Rows); ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, ColourOf(rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]));
  // A new image is built on every call; nothing is cached between calls.
  return image;
}

// Ties the name callers look an icon up by to its pixel table.
struct SystemIconArt {
  std::string_view name;
  // Points at one of the constexpr tables above, which live for the whole program, so the pointer
  // never dangles.
  const std::array<std::string_view, 32>* rows;
};
// Searched in order by SystemIconImage; each entry's table has 32 rows, the only size the pointer
// type admits.
constexpr std::array<SystemIconArt, 4> kArt = {{
    {kSystemIconHand, &kHand},
    {kSystemIconExclamation, &kExclamation},
    {kSystemIconAsterisk, &kAsterisk},
    {kSystemIconQuestion, &kQuestion},
}};

}  // namespace

// Finds the entry by exact string comparison with a linear search and draws its table afresh;
// message boxes name their icon by the same constants that IconName returns.
QImage SystemIconImage(std::string_view name) {
  for (const SystemIconArt& art : kArt)
    if (art.name == name) return Picture(*art.rows);
  // A name that matches no entry gives a null QImage rather than an empty picture of some size.
  return {};
}

// Either folder comes from a table of the same size, and each call builds a fresh image.
QImage FolderImage(bool open) { return open ? Picture(kOpenFolder) : Picture(kClosedFolder); }

}  // namespace lumari
