// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/about_picture.h"

#include <gtest/gtest.h>

#include "platform/dib.h"
#include "res/art.h"

namespace lumari {
namespace {

// Each case is traced through (screen − size) / 2 on a 640 x 480 screen. 390 wide gives (640 −
// 390) / 2 = 125. 385 gives 255 / 2 = 127.5, kept as 127. A height of 483 gives −3 / 2 = −1.5,
// which truncates toward zero to −1, where flooring would give −2. 700 wide gives −60 / 2 = −30,
// so a box wider than the screen starts off its left edge.
TEST(CentreOnScreen, Uses16BitArithmeticTruncatingTowardZero) {
  struct Case {
    std::int16_t width, height;
    Point16 expected;
  };
  for (const Case& c : {Case{390, 300, {125, 90}}, Case{385, 300, {127, 90}}, Case{390, 483, {125, -1}},
                        Case{640, 480, {0, 0}}, Case{700, 480, {-30, 0}}})
    EXPECT_EQ(CentreOnScreen(c.width, c.height, 640, 480), c.expected) << c.width << "x" << c.height;
}

// The numbers fit x = width / 2 − 365 / 2 and y = height / 4 − 89 / 2, each halved on its own. 384
// / 2 − 182 = 10, 300 / 2 − 182 = −32 and 449 / 2 − 182 = 224 − 182 = 42. For y, 270 / 4 − 44 = 67
// − 44 = 23, and 271 / 4 still gives 67, so y stays 23.
TEST(PicturePosition, HalvesTheWidthsSeparatelyAndPutsTheMiddleAQuarterDown) {
  EXPECT_EQ(PicturePosition(384, 270, 365, 89), (Point16{10, 23}));
  EXPECT_EQ(PicturePosition(300, 270, 365, 89), (Point16{-32, 23})) << "narrower than the picture";
  EXPECT_EQ(PicturePosition(449, 271, 365, 89), (Point16{42, 23}));
}

TEST(TitlePicture, HasExactlyTheHeaderOfAFull256ColourBitmap) {
  const auto bytes = LumariBitmapBytes();
  // The size is 40 bytes of header, 1024 of colour table (256 entries of 4 bytes) and 89 rows of
  // 368 bytes (32752, which is biSizeImage), so 40 + 1024 + 32752 = 33816.
  ASSERT_EQ(bytes.size(), 33816u);
  const auto h = ReadBitmapInfoHeader(bytes);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->biSize, 40u);
  EXPECT_EQ(h->biWidth, 365);
  EXPECT_EQ(h->biHeight, 89);
  EXPECT_EQ(h->biPlanes, 1);
  EXPECT_EQ(h->biBitCount, 8);
  EXPECT_EQ(h->biCompression, 0u);
  EXPECT_EQ(h->biSizeImage, 32752u);
  EXPECT_EQ(h->biXPelsPerMeter, 0);
  EXPECT_EQ(h->biYPelsPerMeter, 0);
  EXPECT_EQ(h->biClrUsed, 256u);
  EXPECT_EQ(h->biClrImportant, 256u);
  // Entry 7 is the light grey of the box, reserved bytes are zero, every row ends in 3 zero bytes.
  const auto table = bytes.subspan(40, 1024);
  // A table entry is blue, green, red, reserved, 4 bytes each, so entry 7 starts at byte 28 of the
  // table.
  EXPECT_EQ(table[7 * 4 + 0], 192);
  EXPECT_EQ(table[7 * 4 + 1], 192);
  EXPECT_EQ(table[7 * 4 + 2], 192);
  // The fourth byte of every entry is the reserved one.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(table[static_cast<std::size_t>(i) * 4 + 3], 0) << i;
  // Pixels start at 1064 = 40 + 1024. A row of 365 one-byte pixels is stored in 368 bytes, the
  // next multiple of 4, so bytes 365 to 367 of each row are padding.
  for (std::size_t row = 0; row < 89; ++row)
    for (std::size_t pad = 365; pad < 368; ++pad) EXPECT_EQ(bytes[1064 + row * 368 + pad], 0) << row;
  // The corners are background.
  EXPECT_EQ(bytes[1064], 7);
  // The last pixel of the last stored row, 88 rows of 368 bytes past the first pixel plus 364.
  EXPECT_EQ(bytes[1064 + 88 * 368 + 364], 7);
}

// Counts how many pixels have the background index 7 and how many distinct indices appear at all.
TEST(TitlePicture, IsAPictureNotNoise) {
  const auto dib = DecodeDib(LumariBitmapBytes());
  ASSERT_TRUE(dib);
  std::size_t background = 0, colours = 0;
  std::vector<bool> used(256);
  for (std::uint8_t index : dib->indices) {
    background += index == 7;
    // Each index adds to the count only the first time it is met.
    if (!used[index]) ++colours;
    used[index] = true;
  }
  EXPECT_GT(background, dib->indices.size() / 2) << "mostly the box's grey";
  EXPECT_GT(colours, 24u) << "shaded, not flat";
}

TEST(Icon, Is32By32In16Colours) {
  const auto h = ReadBitmapInfoHeader(LumariIconBytes());
  ASSERT_TRUE(h);
  EXPECT_EQ(h->biWidth, 32);
  EXPECT_EQ(h->biHeight, 32);
  EXPECT_EQ(h->biBitCount, 4);
  EXPECT_EQ(h->biClrUsed, 16u);
  EXPECT_TRUE(DecodeDib(LumariIconBytes()));
}

TEST(BuildPicturePalette, TurnsBlueGreenRedIntoRedGreenBlue) {
  const auto palette = BuildPicturePalette(LumariBitmapBytes());
  ASSERT_TRUE(palette);
  EXPECT_EQ(palette->palVersion, 0x300);
  ASSERT_EQ(palette->palNumEntries, 256);
  ASSERT_EQ(palette->palPalEntry.size(), 256u);
  const auto table = LumariBitmapBytes().subspan(40);
  for (std::size_t i = 0; i < 256; ++i) {
    const PaletteEntry& e = palette->palPalEntry[i];
    EXPECT_EQ(e.peRed, table[i * 4 + 2]);
    EXPECT_EQ(e.peGreen, table[i * 4 + 1]);
    EXPECT_EQ(e.peBlue, table[i * 4]);
    EXPECT_EQ(e.peFlags, 0);
  }
  // A bitmap whose table is blue (0, 0, 255) in entry 0 gives a palette entry of red 0, blue 255.
  std::vector<std::uint8_t> tiny(40 + 8, 0);
  tiny[0] = 40;
  tiny[32] = 2;  // biClrUsed
  tiny[40] = 255;
  tiny[46] = 200;
  const auto two = BuildPicturePalette(tiny);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->palPalEntry[0].peBlue, 255);
  EXPECT_EQ(two->palPalEntry[0].peRed, 0);
  EXPECT_EQ(two->palPalEntry[1].peRed, 200);
}

// biClrUsed is read little-endian from bytes 32 to 35. Byte 33 = 1 makes it 256, which needs 1024
// bytes of table where only 16 are present. Byte 35 = 0x10 makes it 0x10000000. biSize 0xFFFF is
// 65535 bytes of header in a buffer of 1064.
TEST(BuildPicturePalette, RefusesMissingOrMalformedPictures) {
  // An empty buffer has no header at all.
  EXPECT_FALSE(BuildPicturePalette({}));
  std::vector<std::uint8_t> shortTable(40 + 16, 0);
  shortTable[0] = 40;
  shortTable[32] = 0x00;
  shortTable[33] = 0x01;  // 256 colours promised, 4 present
  EXPECT_FALSE(BuildPicturePalette(shortTable));
  std::vector<std::uint8_t> huge(40 + 1024, 0);
  huge[0] = 40;
  huge[35] = 0x10;  // biClrUsed far beyond 256
  EXPECT_FALSE(BuildPicturePalette(huge));
  std::vector<std::uint8_t> bigHeader(40 + 1024, 0);
  bigHeader[0] = 0xFF;
  bigHeader[1] = 0xFF;  // biSize past the end
  EXPECT_FALSE(BuildPicturePalette(bigHeader));
}

}  // namespace
}  // namespace lumari
