#include "povrun/formats.h"

#include <gtest/gtest.h>

namespace lumari::povrun {
namespace {

// A 3 x 2 TARGA whose pixel (x, y) has red 10x+y, green 100+y, blue 200+x.
std::vector<std::uint8_t> SmallTarga(bool topDown, int depth) {
  std::vector<std::uint8_t> b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, static_cast<std::uint8_t>(depth),
                                 static_cast<std::uint8_t>(topDown ? 0x20 : 0)};
  for (int fileRow = 0; fileRow < 2; ++fileRow) {
    const int y = topDown ? fileRow : 1 - fileRow;
    for (int x = 0; x < 3; ++x) {
      b.insert(b.end(), {static_cast<std::uint8_t>(200 + x), static_cast<std::uint8_t>(100 + y),
                         static_cast<std::uint8_t>(10 * x + y)});
      if (depth == 32) b.push_back(255);
    }
  }
  return b;
}

TEST(ReadTarga, ReadsEitherRowOrderAndDepth) {
  for (bool topDown : {true, false})
    for (int depth : {24, 32}) {
      const auto image = ReadTarga(SmallTarga(topDown, depth));
      ASSERT_TRUE(image);
      EXPECT_EQ(image->width, 3);
      EXPECT_EQ(image->height, 2);
      EXPECT_EQ(image->rgb, (std::vector<std::uint8_t>{0, 100, 200, 10, 100, 201, 20, 100, 202,  //
                                                       1, 101, 200, 11, 101, 201, 21, 101, 202}));
    }
}

TEST(ReadTarga, RefusesWhatItCannotRead) {
  auto truncated = SmallTarga(true, 24);
  truncated.pop_back();
  EXPECT_FALSE(ReadTarga(truncated));
  auto compressed = SmallTarga(true, 24);
  compressed[2] = 10;
  EXPECT_FALSE(ReadTarga(compressed));
  EXPECT_FALSE(ReadTarga({}));
}

TEST(DumpFile, HoldsSizeThenNumberedLinesOfRedGreenBlue) {
  const auto image = ReadTarga(SmallTarga(true, 24));
  EXPECT_EQ(DumpFile(*image, 0, 1), (std::vector<std::uint8_t>{3, 0, 2, 0,                      //
                                                               0, 0, 0, 10, 20, 100, 100, 100, 200, 201, 202,  //
                                                               1, 0, 1, 11, 21, 101, 101, 101, 200, 201, 202}));
  EXPECT_EQ(DumpFile(*image, 1, 1).size(), 4u + 2 + 9) << "only the rendered lines";
}

TEST(RawFiles, HoldOnePlaneEach) {
  const auto image = ReadTarga(SmallTarga(false, 24));
  const RawPlanes planes = RawFiles(*image, 0, 1);
  EXPECT_EQ(planes.red, (std::vector<std::uint8_t>{0, 10, 20, 1, 11, 21}));
  EXPECT_EQ(planes.green, (std::vector<std::uint8_t>{100, 100, 100, 101, 101, 101}));
  EXPECT_EQ(planes.blue, (std::vector<std::uint8_t>{200, 201, 202, 200, 201, 202}));
}

}  // namespace
}  // namespace lumari::povrun
