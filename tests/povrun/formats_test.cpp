// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/formats.h"

#include <gtest/gtest.h>

#include <string>

namespace lumari::povrun {
namespace {

// A 16-bit PPM as 3.7 writes it, comments in its header, of `width` x `height` samples.
std::vector<std::uint8_t> Ppm16(int width, int height, const std::vector<std::uint16_t>& samples) {
  const std::string header = "P6\n# Software: POV-Ray\n# Render Date: now\n" + std::to_string(width) + " " +
                             std::to_string(height) + "\n65535\n";
  std::vector<std::uint8_t> b(header.begin(), header.end());
  for (std::uint16_t v : samples) b.insert(b.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
  return b;
}

// 2 x 2 pixels whose samples lie just below, on and just above the levels of 255.
const std::vector<std::uint16_t> kSamples = {0,     257,   256,    // a level, and just below it
                                             65535, 128,   129,    // full; either side of half a level
                                             32767, 32768, 65534,  //
                                             514,   513,   771};

TEST(ReadPpm16, ReadsSamplesAfterCommentsAndRefusesTheRest) {
  const auto image = ReadPpm16(Ppm16(2, 2, kSamples));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2);
  EXPECT_EQ(image->height, 2);
  EXPECT_EQ(image->rgb, kSamples);

  auto truncated = Ppm16(2, 2, kSamples);
  truncated.pop_back();
  const std::string eightBit = "P6\n2 2\n255\n" + std::string(12, 'x');
  for (const auto& bad : {truncated, std::vector<std::uint8_t>(eightBit.begin(), eightBit.end()), Ppm16(0, 2, {}),
                          std::vector<std::uint8_t>{'P', '5'}, std::vector<std::uint8_t>{}})
    EXPECT_FALSE(ReadPpm16(bad));
}

TEST(TargaFile, RoundsToTheNearestLevelTopRowFirst) {
  const auto tga = TargaFile(*ReadPpm16(Ppm16(2, 2, kSamples)));
  ASSERT_EQ(tga.size(), 18u + 12);
  EXPECT_EQ(std::vector<std::uint8_t>(tga.begin(), tga.begin() + 18),
            (std::vector<std::uint8_t>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0x20}));
  // Blue, green, red per pixel.
  EXPECT_EQ(std::vector<std::uint8_t>(tga.begin() + 18, tga.end()),
            (std::vector<std::uint8_t>{1, 1, 0, 1, 0, 255, 255, 128, 127, 3, 2, 2}));
}

TEST(DumpFile, HoldsSizeThenNumberedLinesOfFlooredRedGreenBlue) {
  const auto image = ReadPpm16(Ppm16(2, 2, kSamples));
  EXPECT_EQ(DumpFile(*image, 0, 1),
            (std::vector<std::uint8_t>{2, 0, 2,   0,                    //
                                       0, 0, 0,   255, 1,   0, 0,   0,  // line 0: reds, greens, blues
                                       1, 0, 127, 2,   127, 1, 254, 3}));
  EXPECT_EQ(DumpFile(*image, 1, 1).size(), 4u + 2 + 6) << "only the rendered lines";
}

TEST(RawFiles, HoldOnePlaneEachWithTheDumpsBytes) {
  const RawPlanes planes = RawFiles(*ReadPpm16(Ppm16(2, 2, kSamples)), 0, 1);
  EXPECT_EQ(planes.red, (std::vector<std::uint8_t>{0, 255, 127, 2}));
  EXPECT_EQ(planes.green, (std::vector<std::uint8_t>{1, 0, 127, 1}));
  EXPECT_EQ(planes.blue, (std::vector<std::uint8_t>{0, 0, 254, 3}));
}

}  // namespace
}  // namespace lumari::povrun
