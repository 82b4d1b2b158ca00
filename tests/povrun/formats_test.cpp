// SPDX-License-Identifier: GPL-3.0-or-later
// The 2.x image files made row by row from 3.7's 16-bit image, and the check that reads them back.
#include "povrun/formats.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../support/files.h"

namespace lumari::povrun {
namespace {

namespace fs = std::filesystem;
namespace testing_support = lumari::testing_support;

// A 16-bit PPM as 3.7 writes it, comments in its header, of `width` x `height` samples.
std::string Ppm16(int width, int height, const std::vector<std::uint16_t>& samples) {
  // The header ends at the newline after 65535 and the samples follow at once, so Ppm16(w, h,
  // {}).size() is the offset of the first sample; the header test compares samplesAt with exactly
  // that.
  std::string b = "P6\n# Software: POV-Ray\n# Render Date: now\n" + std::to_string(width) + " " +
                  std::to_string(height) + "\n65535\n";
  for (std::uint16_t v : samples) {
    // Each sample takes two bytes, high byte first, as a PPM whose maximum is above 255 stores it:
    // 257 gives 0x01 0x01 and 65534 gives 0xFF 0xFE.
    b.push_back(static_cast<char>(v >> 8));
    b.push_back(static_cast<char>(v & 0xFF));
  }
  return b;
}

// Copies the characters one for one into bytes, for the readers that take a byte vector.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// 2 x 2 pixels whose samples lie just below, on and just above the levels of 255.
const std::vector<std::uint16_t> kSamples = {0,     257,   256,    // a level, and just below it
                                             65535, 128,   129,    // full; either side of half a level
                                             32767, 32768, 65534,  //
                                             514,   513,   771};
// Size is width first: {160, 120} in the plan test is 160 columns by 120 rows.
constexpr Size kSize{2, 2};
// First row, last row, first column, last column, counted from 1 with both ends included: rows 1
// to 2 and columns 1 to 2 are the whole 2 x 2 image.
constexpr Area kWhole{1, 2, 1, 2};

class FormatsTest : public testing::Test {
 protected:
  fs::path Write(const std::string& name, const std::string& bytes) {
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before the path is handed back; an existing file of that name is replaced.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  }
  // The files of `format` for `area` of the 2 x 2 image, as the runner writes them.
  std::vector<std::vector<std::uint8_t>> Encode(Format format, Area area) {
    RenderedRows rows;
    // One part, image.ppm, gives rows 1 to 2, which is every row of the 2 x 2 image; Open answers
    // "" when the parts can give the image.
    EXPECT_EQ(rows.Open({{Write("image.ppm", Ppm16(2, 2, kSamples)), 1, 2}}, kSize), "");
    // Raw writes one file per colour plane, in the order red, green, blue; every other format
    // writes a single file.
    const std::vector<fs::path> files = format == Format::Raw
                                            ? std::vector<fs::path>{dir / "x.red", dir / "x.grn", dir / "x.blu"}
                                            : std::vector<fs::path>{dir / "x"};
    EXPECT_EQ(WriteImageFiles(rows, format, kSize, area, files, {}), "");
    std::vector<std::vector<std::uint8_t>> bytes;
    // The files are read back in the order they were given, so for Raw index 0 is red, 1 green and
    // 2 blue.
    for (const fs::path& file : files) bytes.push_back(testing_support::ReadBytes(file));
    return bytes;
  }

  testing_support::TestFolder folder;
  // Members are built in the order they are declared, so folder exists before its path is taken
  // here; declaring dir first would read a folder not yet made.
  fs::path dir = folder.path();
};

// An uncompressed 24-bit TARGA as 3.7 writes it, with the extension it adds after the pixels.
std::string Targa(int width, int height, bool topFirst, const std::string& pixels) {
  // Twelve bytes of which only byte 2 is set: 2 marks uncompressed true colour; the width and
  // height follow at bytes 12 to 15.
  std::string b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int v : {width, height}) {
    // Low byte first: 300 gives 0x2C then 0x01.
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
  }
  b.push_back(24);
  // Bit 0x20 of the descriptor marks the top row as stored first; without it the rows run bottom
  // up.
  b.push_back(topFirst ? 0x20 : 0);
  // The trailing text stands for the extension area after the pixels, which the reader must leave
  // alone rather than take for pixel data.
  return b + pixels + "TRUEVISION-XFILE.";
}

TEST(ReadRenderedHeader, ReadsA16BitPpmOrA24BitTargaAndRefusesTheRest) {
  const auto header = ReadRenderedHeader(Bytes(Ppm16(2, 2, kSamples)));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->size.width, 2);
  EXPECT_EQ(header->size.height, 2);
  // samplesAt is the byte offset where the samples begin, here just past the two comment lines and
  // the "65535\n".
  EXPECT_EQ(header->samplesAt, Ppm16(2, 2, {}).size());
  EXPECT_FALSE(header->targa);
  const auto targa = ReadRenderedHeader(Bytes(Targa(300, 2, false, "")));
  ASSERT_TRUE(targa);
  EXPECT_EQ(targa->size.width, 300);
  // A TARGA's pixels start right after its 18-byte header, whatever follows them.
  EXPECT_EQ(targa->samplesAt, 18u);
  EXPECT_TRUE(targa->targa);
  EXPECT_FALSE(targa->topFirst);
  // Refused in turn: an 8-bit PPM, a grey P5, a width of 0, a width of 65536, a header with no
  // newline after 65535, a bare magic number, a TARGA of width 0, and 17 bytes, one short of a
  // TARGA header.
  for (const std::string& bad : std::vector<std::string>{
           "P6\n2 2\n255\n", "P5\n2 2\n65535\n", Ppm16(0, 2, {}), Ppm16(65536, 1, {}), std::string("P6\n2 2\n65535"),
           std::string("P6"), Targa(0, 2, true, ""), std::string(17, '\0')})
    EXPECT_FALSE(ReadRenderedHeader(Bytes(bad))) << bad;
}

TEST_F(FormatsTest, RowsComeFromThePartThatGivesThemAndOtherRowsAreBlack) {
  // Each part is a full 2 x 3 image of 18 samples; only the rows it is named for are taken from
  // it.
  const std::vector<std::uint16_t> ones(2 * 3 * 3, 1), twos(2 * 3 * 3, 2);
  RenderedRows rows;
  ASSERT_EQ(
      rows.Open({{Write("a.ppm", Ppm16(2, 3, ones)), 1, 1}, {Write("b.ppm", Ppm16(2, 3, twos)), 2, 2}}, Size{2, 3}),
      "");
  std::vector<std::uint16_t> rgb;
  // Row 1 comes from a.ppm (all 1), row 2 from b.ppm (all 2), and row 3, which no part names, is
  // read as black; each read gives 2 pixels x 3 samples = 6 values.
  for (const auto& [row, value] : std::vector<std::pair<int, std::uint16_t>>{{1, 1}, {2, 2}, {3, 0}}) {
    ASSERT_TRUE(rows.Read(row, rgb));
    EXPECT_EQ(rgb, std::vector<std::uint16_t>(6, value)) << "row " << row;
  }
}

TEST_F(FormatsTest, PartsThatCannotGiveTheImageAreNamed) {
  std::string shortFile = Ppm16(2, 2, kSamples);
  // One byte short, so the last sample of the last row is incomplete.
  shortFile.pop_back();
  struct Case {
    std::string bytes;
    std::string says;
  };
  for (const Case& c : std::vector<Case>{
           {shortFile, "ends before its last row"},
           {Ppm16(3, 2, std::vector<std::uint16_t>(18)), "holds an image of 3 x 2 pixels, not 2 x 2"},
           {"P6\n2 2\n255\n" + std::string(12, 'x'), "is not an image as POV-Ray renders it"},
           {Targa(2, 2, true, std::string(12, 'x')).substr(0, 18 + 11), "ends before its last row"},
       }) {
    RenderedRows rows;
    EXPECT_NE(rows.Open({{Write("part.ppm", c.bytes), 1, 2}}, kSize).find(c.says), std::string::npos) << c.says;
  }
  RenderedRows rows;
  // The message carries the system's own reason after the name of the file.
  EXPECT_NE(rows.Open({{dir / "none.ppm", 1, 2}}, kSize).find("cannot be read (No such file"), std::string::npos);
}

TEST_F(FormatsTest, TargaRoundsToTheNearestLevelTopRowFirst) {
  const auto tga = Encode(Format::Targa, kWhole)[0];
  // 18 header bytes plus 2 x 2 pixels x 3 bytes.
  ASSERT_EQ(tga.size(), 18u + 12);
  EXPECT_EQ(std::vector<std::uint8_t>(tga.begin(), tga.begin() + 18),
            (std::vector<std::uint8_t>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0x20}));
  // Blue, green, red per pixel.
  EXPECT_EQ(std::vector<std::uint8_t>(tga.begin() + 18, tga.end()),
            (std::vector<std::uint8_t>{1, 1, 0, 1, 0, 255, 255, 128, 127, 3, 2, 2}));
}

// 3.7's own TARGA, in either row order, gives the runner's TARGA its very bytes.
TEST_F(FormatsTest, PovraysOwnTargaGivesTheSameBytes) {
  const std::string topDown = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, (char)255};
  // The same two rows of 6 bytes, bottom row first; the descriptor bit then says which order the
  // file holds.
  const std::string bottomUp = topDown.substr(6) + topDown.substr(0, 6);
  for (bool topFirst : {true, false}) {
    RenderedRows rows;
    ASSERT_EQ(rows.Open({{Write("own.tga", Targa(2, 2, topFirst, topFirst ? topDown : bottomUp)), 1, 2}}, kSize), "");
    ASSERT_EQ(WriteImageFiles(rows, Format::Targa, kSize, kWhole, {dir / "x.tga"}, {}), "");
    const auto tga = testing_support::ReadBytes(dir / "x.tga");
    // With either row order in, the output's pixels come out top row first and equal topDown.
    EXPECT_EQ(std::string(tga.begin() + 18, tga.end()), topDown) << topFirst;
  }
}

TEST_F(FormatsTest, DumpAndRawFloorAndHoldOnlyTheAskedRows) {
  // Floored as sample / 257: 256 gives 0 where TARGA gave 1, 32768 gives 127, 65534 gives 254;
  // each line is its number (low byte first, from 0) then its reds, greens and blues, so 4 + 2 x
  // (2 + 6) = 20 bytes.
  EXPECT_EQ(Encode(Format::Dump, kWhole)[0],
            (std::vector<std::uint8_t>{2, 0, 2,   0,                    //
                                       0, 0, 0,   255, 1,   0, 0,   0,  // reds, greens, blues
                                       1, 0, 127, 2,   127, 1, 254, 3}));
  EXPECT_EQ(Encode(Format::Raw, kWhole),
            (std::vector<std::vector<std::uint8_t>>{{0, 255, 127, 2}, {1, 0, 127, 1}, {0, 0, 254, 3}}));
  // Only row 2 is asked, so the dump holds the 4-byte header and one line, numbered 1 because line
  // numbers count from 0.
  EXPECT_EQ(Encode(Format::Dump, Area{2, 2, 1, 2})[0],
            (std::vector<std::uint8_t>{2, 0, 2, 0, 1, 0, 127, 2, 127, 1, 254, 3}));
}

// A partial image: whatever 3.7 rendered beside the asked rows and columns is black.
TEST_F(FormatsTest, OutsideTheAskedAreaEveryFormatIsBlack) {
  const Area secondColumnOfSecondRow{2, 2, 2, 2};
  // TARGA keeps all four pixels and blacks out three; only the bottom-right pixel keeps its
  // rounded 3, 2, 2.
  EXPECT_EQ(Encode(Format::Targa, secondColumnOfSecondRow)[0],
            (std::vector<std::uint8_t>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0x20,  //
                                       0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2, 2}));
  // Dump and raw hold only the asked row but all its columns, with the first column set to 0.
  EXPECT_EQ(Encode(Format::Dump, secondColumnOfSecondRow)[0],
            (std::vector<std::uint8_t>{2, 0, 2, 0, 1, 0, 0, 2, 0, 1, 0, 3}));
  EXPECT_EQ(Encode(Format::Raw, secondColumnOfSecondRow),
            (std::vector<std::vector<std::uint8_t>>{{0, 2}, {0, 1}, {0, 3}}));
}

// What a file system that lost bytes, or another writer, leaves is never taken for the image.
TEST_F(FormatsTest, TheReadBackFindsFilesThatAreNotTheImage) {
  const auto tga = Encode(Format::Targa, kWhole)[0];
  const auto dump = Encode(Format::Dump, kWhole)[0];
  const auto text = [](std::vector<std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); };
  std::string otherSize = text(tga), renumbered = text(dump);
  // Byte 12 is the low byte of the TARGA width, so the header now claims 3 x 2 pixels.
  otherSize[12] = 3;
  renumbered[12] = 7;  // the second line's number
  struct Case {
    Format format;
    std::string bytes;
    std::string says;
  };
  for (const Case& c : std::vector<Case>{
           {Format::Targa, text(tga).substr(0, 25), "holds 25 bytes where the image needs 30"},
           {Format::Targa, otherSize, "does not begin with the header of an image of 2 x 2 pixels"},
           {Format::Dump, text(dump) + "x", "holds 21 bytes where the image needs 20"},
           {Format::Dump, renumbered, "does not hold line 1 where it belongs"},
       }) {
    const fs::path file = Write("check", c.bytes);
    EXPECT_NE(CheckWritten({file}, c.format, kSize, kWhole).find(c.says), std::string::npos) << c.says;
  }
  // The unaltered TARGA passes with an empty answer.
  EXPECT_EQ(CheckWritten({Write("check", text(tga))}, Format::Targa, kSize, kWhole), "");
}

TEST_F(FormatsTest, AFailedWriteLeavesTheOldFileAndNoOther) {
  std::ofstream(dir / "x.red") << "old";
  RenderedRows rows;
  ASSERT_EQ(rows.Open({{Write("image.ppm", Ppm16(2, 2, kSamples)), 1, 2}}, kSize), "");
  // The first two files can be made; the third lies in a folder that does not exist.
  const std::string why = WriteImageFiles(rows, Format::Raw, kSize, kWhole,
                                          {dir / "x.red", dir / "x.grn", dir / "no such folder" / "x.blu"}, {});
  EXPECT_NE(why.find("could not be written to " + (dir / "no such folder" / "x.blu").string()), std::string::npos)
      << why;
  // Nothing is replaced when any one file of the set fails: x.red keeps its old text and x.grn
  // never appears.
  EXPECT_EQ(testing_support::ReadText(dir / "x.red"), "old");
  EXPECT_FALSE(fs::exists(dir / "x.grn"));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++files;
  // Counts every entry left in the folder, so a leftover under any name fails the test.
  EXPECT_EQ(files, 2u) << "x.red and image.ppm; no temporary file";
}

}  // namespace
}  // namespace lumari::povrun
