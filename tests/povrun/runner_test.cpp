// SPDX-License-Identifier: GPL-3.0-or-later
// The runner with the real POV-Ray: what it writes, and what it says when it cannot.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../support/files.h"
#include "../support/run_program.h"

namespace {

namespace fs = std::filesystem;
namespace testing_support = lumari::testing_support;

using Result = testing_support::ProgramResult;

class RunnerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Copies the test scenes into a folder whose name holds a blank.
    fs::create_directories(dir / "my scenes");
    fs::copy(LUMARI_SCENES, dir / "my scenes");
    scene = (dir / "my scenes" / "ball.pov").string();
    // The cache and configuration go inside the test folder, so the render log can be looked for
    // there and none of the user's own files are read.
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    // No display and no chosen renderer, so each test starts from the runner's defaults unless it
    // sets them.
    unsetenv("DISPLAY");
    unsetenv("LUMARI_POVRAY");
  }

  // Runs the runner in `dir` with the words of a line, as the program-start service hands them over.
  Result Run(std::vector<std::string> words) {
    // The runner's own path becomes the first word, as a program's first argument is its name.
    words.insert(words.begin(), LUMARI_POVRUN);
    return testing_support::RunProgram(words, dir, false);
  }

  // The line split at blanks, as Lumari's start hands it over.
  static std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    // Splits at every single blank: a path with a blank becomes two words, and two blanks in a row
    // give an empty word, so the runner must rejoin split paths.
    for (std::string w; std::getline(in, w, ' ');) words.push_back(w);
    return words;
  }

  // /var/tmp lies outside the folders POV-Ray's own configuration lets it read and write.
  testing_support::TestFolder folder{"/var/tmp"};
  // Declared after folder, so the folder exists when its path is taken.
  fs::path dir = folder.path();
  std::string scene;
};

TEST_F(RunnerTest, NoFormatMeansTargaOfTheAskedSizeEvenWithBlanksInThePaths) {
  fs::create_directories(dir / "my images");
  const Result r = Run(
      Words("+I" + scene + " +O" + (dir / "my images" / "ball.tga").string() + " -P -C +X -V +MS2000 +W40 +H30 +B64"));
  ASSERT_EQ(r.status, 0) << r.out;
  const auto tga = testing_support::ReadBytes(dir / "my images" / "ball.tga");
  ASSERT_GE(tga.size(), 18u + 40 * 30 * 3);
  // Bytes 12-13 and 14-15 hold width and height low byte first; byte 16 holds bits per pixel.
  EXPECT_EQ(tga[2], 2) << "uncompressed true colour";
  EXPECT_EQ(tga[12] | tga[13] << 8, 40);
  EXPECT_EQ(tga[14] | tga[15] << 8, 30);
  EXPECT_EQ(tga[16], 24);
  // Switches the runner does not pass on are named in its output.
  EXPECT_NE(r.out.find("+MS2000 left out"), std::string::npos);
  EXPECT_NE(r.out.find("+B64 left out"), std::string::npos);
  EXPECT_NE(r.out.find("the image is in " + (dir / "my images" / "ball.tga").string()), std::string::npos);
  // A render writes its log under the cache set in SetUp.
  EXPECT_TRUE(fs::exists(dir / "cache" / "lumari" / "render.log"));
}

TEST_F(RunnerTest, DumpAndRawAreWrittenByteForByte) {
  const Result dump = Run(Words("+I" + scene + " +O" + (dir / "ball.dis").string() + " +W16 +H12 +FD"));
  ASSERT_EQ(dump.status, 0) << dump.out;
  const auto d = testing_support::ReadBytes(dir / "ball.dis");
  // A 4-byte header, then for each of 12 lines a 2-byte number and 3 x 16 colour bytes.
  ASSERT_EQ(d.size(), 4u + 12 * (2 + 3 * 16));
  EXPECT_EQ(d[0] | d[1] << 8, 16);
  EXPECT_EQ(d[2] | d[3] << 8, 12);
  for (int line = 0; line < 12; ++line) {
    const std::size_t at = 4 + static_cast<std::size_t>(line) * (2 + 48);
    // Line numbers run 0 to 11, low byte first.
    EXPECT_EQ(d[at] | d[at + 1] << 8, line);
  }

  const Result raw = Run(Words("+I" + scene + " +O" + (dir / "ball").string() + " +W16 +H12 +FR"));
  ASSERT_EQ(raw.status, 0) << raw.out;
  for (const char* ext : {".red", ".grn", ".blu"})
    EXPECT_EQ(fs::file_size(dir / ("ball" + std::string(ext))), 16u * 12);
  // The planes hold the same pixels as the dump's lines.
  const auto red = testing_support::ReadBytes(dir / "ball.red");
  const auto blue = testing_support::ReadBytes(dir / "ball.blu");
  for (int line = 0; line < 12; ++line)
    for (int x = 0; x < 16; ++x) {
      // Within a dump line the reds start 2 bytes in, after the line number, and the blues 32
      // bytes after the reds, past 16 reds and 16 greens.
      const std::size_t at = 4 + static_cast<std::size_t>(line) * 50 + 2;
      EXPECT_EQ(red[static_cast<std::size_t>(line) * 16 + x], d[at + x]);
      EXPECT_EQ(blue[static_cast<std::size_t>(line) * 16 + x], d[at + 32 + x]);
    }

  const Result partial = Run(Words("+I" + scene + " +O" + (dir / "part.dis").string() + " +W16 +H12 +FD +SR3 +ER5"));
  ASSERT_EQ(partial.status, 0) << partial.out;
  const auto p = testing_support::ReadBytes(dir / "part.dis");
  // Rows 3 to 5 make 3 lines of 50 bytes.
  ASSERT_EQ(p.size(), 4u + 3 * 50) << "only the rendered lines";
  EXPECT_EQ(p[4], 2) << "line numbers count from the top, from 0";
}

// TARGA has exactly the pixels of 3.7's own TARGA; dump and raw floor the colour where 3.7 rounds.
TEST_F(RunnerTest, TargaHasThePixelsOfPovraysOwnAndTheOldFormatsFloorThem) {
  const std::string size = " +W64 +H48 +A0.3";
  ASSERT_EQ(Run(Words("+I" + scene + " +O" + (dir / "ours.tga").string() + size)).status, 0);
  ASSERT_EQ(Run(Words("+I" + scene + " +O" + (dir / "ours.dis").string() + size + " +FD")).status, 0);
  // POV-Ray run directly, with TARGA and the same size and antialiasing, to compare its pixels
  // with the runner's.
  const Result direct = testing_support::RunProgram(
      {"/usr/bin/env", "povray", "+I\"" + scene + "\"", "+O" + (dir / "direct.tga").string(), "+FT", "-D", "-V", "+W64",
       "+H48", "+A0.3", "+L\"" + (dir / "my scenes").string() + "\""},
      dir, false);
  ASSERT_EQ(direct.status, 0) << direct.out;
  const auto ours = testing_support::ReadBytes(dir / "ours.tga"),
             theirs = testing_support::ReadBytes(dir / "direct.tga");
  const std::size_t pixels = 64 * 48 * 3;
  // The runner's file ends with the pixels, so it is exactly header plus pixels.
  ASSERT_EQ(ours.size(), 18 + pixels) << "no extension area: the same render gives the same bytes";
  ASSERT_GE(theirs.size(), 18 + pixels);
  ASSERT_EQ(theirs[17] & 0x20, 0x20) << "3.7 writes the top row first too";
  // Only the pixels are compared; 3.7's file may hold more after them.
  EXPECT_TRUE(std::equal(ours.begin() + 18, ours.end(), theirs.begin() + 18));

  const auto dump = testing_support::ReadBytes(dir / "ours.dis");
  int lower = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      for (int c = 0; c < 3; ++c) {
        // TARGA stores blue, green, red, so colour c of the dump's red, green, blue sits at 2 - c.
        const int rounded = ours[18 + (static_cast<std::size_t>(y) * 64 + x) * 3 + (2 - c)];
        // Each dump line is 2 + 3 x 64 = 194 bytes; colour c's plane starts c x 64 bytes after the
        // line number.
        const int floored = dump[4 + static_cast<std::size_t>(y) * (2 + 192) + 2 + c * 64 + x];
        // Flooring can only fall one level below rounding: 256 rounds to 1 and floors to 0.
        ASSERT_TRUE(floored == rounded || floored == rounded - 1) << x << "," << y;
        lower += floored < rounded;
      }
  // At least one byte must differ, or the dump would not show flooring at all.
  EXPECT_GT(lower, 0) << "about half of the bytes lie below the rounded level";
}

TEST_F(RunnerTest, WithoutAnOutputTheImageGoesBesideTheSceneAndTheRunnerSaysWhere) {
  const Result r = Run(Words("+I" + scene + " +W8 +H8"));
  ASSERT_EQ(r.status, 0) << r.out;
  // No +O puts the TARGA beside the scene, named after it.
  const fs::path image = dir / "my scenes" / "ball.tga";
  EXPECT_TRUE(fs::exists(image));
  EXPECT_NE(r.out.find("the image is in " + image.string()), std::string::npos);
}

TEST_F(RunnerTest, NoFileOutputWritesNoFile) {
  const Result r = Run(Words("+I" + scene + " +W8 +H8 -F"));
  ASSERT_EQ(r.status, 0) << r.out;
  // -F writes no image, not even the default beside the scene.
  EXPECT_FALSE(fs::exists(dir / "my scenes" / "ball.tga"));
}

TEST_F(RunnerTest, PovrayDefComesBeforeTheLine) {
  // POVRAY.DEF in the runner's working folder sets width, height and format before the line is
  // read.
  std::ofstream(dir / "POVRAY.DEF") << "; defaults\n+W24 +H16\n+FD\n";
  const Result r = Run(Words("+I" + scene + " +O" + (dir / "a.dis").string() + " +H10"));
  ASSERT_EQ(r.status, 0) << r.out;
  const auto d = testing_support::ReadBytes(dir / "a.dis");
  ASSERT_GE(d.size(), 4u);
  EXPECT_EQ(d[0] | d[1] << 8, 24);
  // The width and the dump format come from POVRAY.DEF and the line's +H10 overrides its +H16.
  EXPECT_EQ(d[2] | d[3] << 8, 10) << "the line's own switch wins";
  EXPECT_NE(r.out.find("POVRAY.DEF come first"), std::string::npos);
}

TEST_F(RunnerTest, BadInputIsSaidPlainlyAndWritesNoImage) {
  std::ofstream(dir / "broken.pov") << "sphere { <0,0,0> 1 pigment { rgb\n";
  // A link to itself, so reaching it fails with the system's loop error.
  fs::create_symlink("loop.pov", dir / "loop.pov");
  struct Case {
    std::string line;
    int status;
    std::string says;
  };
  const std::string out = " +O" + (dir / "out.tga").string();
  // Refusals end with status 2 before POV-Ray runs; a scene POV-Ray cannot parse ends with 1.
  for (const Case& c : std::vector<Case>{
           {"+I" + (dir / "none.pov").string() + out, 2, "does not exist"},
           {"+I" + (dir / "loop.pov").string() + out, 2, "cannot be reached (Too many levels of symbolic links)"},
           {"+I" + scene + " +O" + (dir / "no such folder" / "x.tga").string(), 2, "does not exist"},
           {"+I" + scene + out + " +Z9", 2, "\"+Z9\" is not a switch of POV-Ray 2.0"},
           {"+I" + scene + out + " +FX", 2, "+F: \"X\" is not an output format POV-Ray 2.0 knew (T, D or R)"},
           // An output field "/.../out -final.tga" gives two words; the second is no switch.
           {"+I" + scene + " +O" + (dir / "out").string() + " -final.tga +W32 +H24", 2,
            "\"-final.tga\" is not a switch of POV-Ray 2.0: -F stands alone"},
           {"+I" + scene + out + " +W8 +H8 -K", 2, "\"-K\" is not a switch of POV-Ray 2.0: K is written +K0.5"},
           {"+I" + scene + out + " +W8 +H8 +A1.5", 2, "+A: 1.5 is not between 0 and 1"},
           {"+I" + scene + out + " +W8 +H8 +A-0.1", 2, "+A: -0.1 is not between 0 and 1"},
           {"+I" + scene + " +O" + scene + "/x.tga", 2, scene + " is a file, not a folder"},
           {"-P" + out, 2, "no scene file was given"},
           {"+I" + (dir / "broken.pov").string() + out + " +W8 +H8", 1, "POV-Ray failed (exit status 1)"},
           // Field text that POV-Ray would read as options of its own.
           {"+I" + scene + out + " +W64 Output_File_Name=" + (dir / "evil.tga").string(), 2,
            "+W: \"64 Output_File_Name=" + (dir / "evil.tga").string() + "\" is not a whole number"},
           {"+I" + scene + out + " +W8 +H8 +A0.3 Pre_Scene_Command=touch", 2,
            "+A: \"0.3 Pre_Scene_Command=touch\" is not a number"},
           // Sizes the TARGA and dump headers cannot hold.
           {"+I" + scene + out + " +W70000 +H8", 2, "+W: 70000 is not between 1 and 65535"},
           {"+I" + scene + out + " +W8 +H0", 2, "+H: 0 is not between 1 and 65535"},
           // POV-Ray would need 80 GB of buffer in /tmp and 48 GB of memory.
           {"+I" + scene + out + " +W65535 +H65535", 2, "an image of 65535 x 65535 pixels needs "},
       }) {
    const Result r = Run(Words(c.line));
    EXPECT_EQ(r.status, c.status) << c.line << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.line << "\n" << r.out;
    // After every case, no output exists under any of the names the case could have written.
    EXPECT_FALSE(fs::exists(dir / "out.tga")) << c.line;
    EXPECT_FALSE(fs::exists(dir / "out")) << c.line;
    EXPECT_FALSE(fs::exists(dir / "evil.tga")) << c.line;
    EXPECT_FALSE(fs::exists(dir / "my scenes" / "evil.tga")) << c.line;
  }
}

TEST_F(RunnerTest, AnOutputThatIsTheSceneOrLooksWrittenByHandIsRefused) {
  const std::string original = testing_support::ReadText(scene);
  std::ofstream(dir / "notes.INC") << "keep";
  std::ofstream(dir / "POVRAY.DEF") << "; keep\n";
  fs::create_symlink(scene, dir / "picture.tga");
  struct Case {
    fs::path output;
    std::string says;
  };
  // A link to the scene counts as the scene; an existing .INC or POVRAY.DEF is refused whatever
  // its case.
  for (const Case& c : std::vector<Case>{
           {scene, "is the scene file itself"},
           {dir / "picture.tga", "is the scene file itself"},  // a link to it
           {dir / "notes.INC", "already exists and is a scene, include, settings or defaults file"},
           {dir / "POVRAY.DEF", "already exists and is a scene, include, settings or defaults file"},
       }) {
    const Result r = Run({"+I" + scene, "+O" + c.output.string(), "+W8", "+H8"});
    EXPECT_EQ(r.status, 2) << c.output;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("nothing was written."), std::string::npos) << r.out;
  }
  // Each refused file keeps its bytes.
  EXPECT_EQ(testing_support::ReadText(scene), original);
  EXPECT_EQ(testing_support::ReadText(dir / "notes.INC"), "keep");
  EXPECT_EQ(testing_support::ReadText(dir / "POVRAY.DEF"), "; keep\n");
}

TEST_F(RunnerTest, ARendererThatCannotBeRunIsNamed) {
  std::ofstream(dir / "povray") << "not a program";
  // One path names nothing, the other a text file that is no program; both give status 127.
  for (const fs::path& named : {dir / "no such povray", dir / "povray"}) {
    setenv("LUMARI_POVRAY", named.c_str(), 1);
    const Result r = Run(Words("+I" + scene + " +W8 +H8"));
    EXPECT_EQ(r.status, 127);
    EXPECT_NE(r.out.find("LUMARI_POVRAY names " + named.string() + ", which cannot be run ("), std::string::npos)
        << r.out;
  }
}

TEST_F(RunnerTest, ATemporaryFolderWithABlankAndNoUserConfigurationNote) {
  fs::create_directories(dir / "my tmp");
  // A temporary folder with a blank in its path; it is unset at once after the run so later tests
  // do not inherit it.
  setenv("TMPDIR", (dir / "my tmp").c_str(), 1);
  const Result r = Run(Words("+I" + scene + " +O" + (dir / "a.tga").string() + " +W8 +H8"));
  unsetenv("TMPDIR");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::exists(dir / "a.tga"));
  // The runner leaves nothing behind in the temporary folder.
  EXPECT_TRUE(fs::is_empty(dir / "my tmp"));
  EXPECT_EQ(r.out.find("cannot open the user configuration file"), std::string::npos) << r.out;
}

TEST_F(RunnerTest, HelpGivesTheUsageAndRendersNothing) {
  const Result r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("Usage: povrun [--farm=")) << r.out;
  // The log lies where SetUp put the cache, so its absence shows that help starts no render.
  EXPECT_FALSE(fs::exists(dir / "cache" / "lumari" / "render.log")) << "asking for help is no render";
}

// The image takes the place of a file, never that of a device or a pipe (as root, +O/dev/null
// would replace the system's own).
TEST_F(RunnerTest, AnOutputThatIsNoFileIsRefused) {
  // A named pipe that only its owner can read and write.
  ASSERT_EQ(::mkfifo((dir / "pipe.tga").c_str(), 0600), 0);
  fs::create_directories(dir / "folder.tga");
  struct Case {
    fs::path output;
    std::string says;
  };
  for (const Case& c : std::vector<Case>{{dir / "pipe.tga", " is a FIFO (named pipe); the image is only written"},
                                         {"/dev/null", "/dev/null is a character device; the image is only written"},
                                         {dir / "folder.tga", " is a folder; the image is only written"}}) {
    const Result r = Run({"+I" + scene, "+O" + c.output.string(), "+W8", "+H8"});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  // The pipe and the device are still what they were: nothing took their place.
  EXPECT_TRUE(fs::is_fifo(dir / "pipe.tga"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// One line, one meaning: the same rows and columns, and the same refusals, alone and in strips.
class OneMeaningTest : public RunnerTest {
 protected:
  // The files of `format` for `line`, rendered alone or with `farm`.
  std::vector<std::vector<std::uint8_t>> Render(const std::vector<std::string>& farm, const std::string& line,
                                                const std::string& format, const std::string& name) {
    // Farm words come first, then the split line, then the format switch.
    std::vector<std::string> words = farm;
    for (const std::string& w : Words("+I" + scene + " +O" + (dir / name).string() + " " + line + " " + format))
      words.push_back(w);
    const Result r = Run(words);
    EXPECT_EQ(r.status, 0) << line << " " << format << "\n" << r.out;
    std::vector<std::vector<std::uint8_t>> files;
    // Raw gives three files named with the colour extensions, in the order red, green, blue.
    for (const std::string& ext :
         format == "+FR" ? std::vector<std::string>{".red", ".grn", ".blu"} : std::vector<std::string>{""})
      files.push_back(testing_support::ReadBytes(dir / (name + ext)));
    return files;
  }
};

// 3.7 reads an end row or column of 1 as "all of them"; in the 1.0/2.0 dialect it is row 1.
TEST_F(OneMeaningTest, RowOneAndColumnOneAreOneRowAndOneColumnInEveryFormatAloneAndInStrips) {
  // The full image, to which every pixel of the partial renders is compared.
  const auto whole = Render({}, "+W160 +H120", "+FT", "whole.tga")[0];
  ASSERT_EQ(whole.size(), 18u + 160 * 120 * 3);
  const auto pixel = [&](const std::vector<std::uint8_t>& tga, int x, int y) {
    // 18 header bytes, then 3 bytes per pixel, top row first, 160 pixels to a row.
    const std::size_t at = 18 + (static_cast<std::size_t>(y) * 160 + x) * 3;
    return std::vector<std::uint8_t>(tga.begin() + static_cast<std::ptrdiff_t>(at),
                                     tga.begin() + static_cast<std::ptrdiff_t>(at + 3));
  };
  struct Case {
    std::string area;
    bool row;  // row 1, else column 1
  };
  // Each case asks for row 1 alone or column 1 alone.
  for (const Case& c : {Case{"+SR1 +ER1", true}, Case{"+SC1 +EC1", false}}) {
    const std::string line = "+W160 +H120 " + c.area;
    const auto tga = Render({}, line, "+FT", "alone.tga")[0];
    ASSERT_EQ(tga.size(), whole.size()) << c.area;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) {
        const bool asked = c.row ? y == 0 : x == 0;
        // Inside the asked row or column each pixel equals the full render; outside it is black.
        ASSERT_EQ(pixel(tga, x, y), asked ? pixel(whole, x, y) : std::vector<std::uint8_t>(3, 0))
            << c.area << " at " << x << "," << y;
      }
    // Two local strips give the same bytes as the single render.
    EXPECT_EQ(Render({"--farm=local", "--strips=2"}, line, "+FT", "strips.tga")[0], tga) << c.area;

    const auto dump = Render({}, line, "+FD", "alone.dis")[0];
    const std::size_t lines = c.row ? 1 : 120;
    // Row 1 gives one dump line; column 1 gives all 120 lines, each of 2 + 3 x 160 = 482 bytes.
    ASSERT_EQ(dump.size(), 4 + lines * (2 + 3 * 160)) << c.area;
    // The first line is numbered 0 in either case.
    EXPECT_EQ(dump[4] | dump[5] << 8, 0) << "the first line is line 0";
    EXPECT_EQ(Render({"--farm=local", "--strips=2"}, line, "+FD", "strips.dis")[0], dump) << c.area;

    // The name has no extension; Render adds .red, .grn and .blu.
    const auto raw = Render({}, line, "+FR", "alone");
    for (std::size_t plane = 0; plane < 3; ++plane) {
      ASSERT_EQ(raw[plane].size(), lines * 160) << c.area;
      // The dump's bytes, plane by plane.
      for (std::size_t i = 0; i < lines; ++i)
        EXPECT_TRUE(std::equal(raw[plane].begin() + static_cast<std::ptrdiff_t>(i * 160),
                               raw[plane].begin() + static_cast<std::ptrdiff_t>((i + 1) * 160),
                               dump.begin() + static_cast<std::ptrdiff_t>(4 + i * 482 + 2 + plane * 160)))
            << c.area << " plane " << plane << " line " << i;
    }
    // The three strip planes equal the single render's planes.
    EXPECT_EQ(Render({"--farm=local", "--strips=2"}, line, "+FR", "strips"), raw) << c.area;
  }
}

TEST_F(OneMeaningTest, RowsThatCannotBeAreRefusedTheSameWayAloneAndInStrips) {
  struct Case {
    std::string line, says;
  };
  // Each line is refused with the same words alone and with two strips.
  for (const Case& c : std::vector<Case>{
           {"+W160 +H120 +SR30 +ER10", "+SR30 +ER10: the first row comes after the last"},
           {"+W160 +H120 +SR100 +ER200", "+ER200: the image has only 120 rows"},
           {"+W160 +H120 +ER0", "+ER: 0 is not between 1 and 65535"},
           {"+W160 +H240 +SR300", "+SR300: the image has only 240 rows"},
           {"+W160 +H120 +SC90 +EC10", "+SC90 +EC10: the first column comes after the last"},
       })
    for (const std::vector<std::string>& farm : {std::vector<std::string>{}, {"--farm=local", "--strips=2"}}) {
      std::vector<std::string> words = farm;
      for (const std::string& w : Words("+I" + scene + " +O" + (dir / "x.tga").string() + " " + c.line))
        words.push_back(w);
      const Result r = Run(words);
      EXPECT_EQ(r.status, 2) << c.line << "\n" << r.out;
      EXPECT_NE(r.out.find("cannot render: " + c.says + "."), std::string::npos) << r.out;
      // The refusal comes before POV-Ray is started, so no "starting" is printed.
      EXPECT_EQ(r.out.find("starting"), std::string::npos) << "refused before POV-Ray starts";
      EXPECT_FALSE(fs::exists(dir / "x.tga")) << c.line;
    }
}

// Without +H, 3.7 takes the height from its povray.ini files (here, the one in the folder it
// renders in): the single render and the strips render that height, not one assumed.
TEST_F(OneMeaningTest, WithoutAHeightEveryRenderTakesTheOnePovrayTakes) {
  for (int height : {700, 240}) {
    // Each pass replaces the povray.ini, so the second render takes 240, not 700.
    std::ofstream(dir / "my scenes" / "povray.ini") << "Height=" << height << "\n";
    const auto alone = Render({}, "+W16", "+FT", "alone.tga")[0];
    // The file holds 16 x height pixels whatever height the ini sets.
    ASSERT_EQ(alone.size(), 18u + 16 * static_cast<std::size_t>(height) * 3);
    EXPECT_EQ(alone[14] | alone[15] << 8, height);
    // Three strips render the same height as the single run and give the same bytes.
    EXPECT_EQ(Render({"--farm=local", "--strips=3"}, "+W16", "+FT", "strips.tga")[0], alone) << height;
  }
}

// 3.7 mangles every byte beyond ASCII on its command line: a scene, a library and an output
// whose paths hold UTF-8, a Windows-1252 byte or a blank all render.
TEST_F(RunnerTest, ScenesLibrariesAndOutputsRenderWhateverBytesTheirPathsHold) {
  // A render from plain paths whose bytes each render from other paths must equal.
  ASSERT_EQ(Run(Words("+I" + scene + " +O" + (dir / "plain.tga").string() + " +W32 +H24")).status, 0);
  const auto plain = testing_support::ReadBytes(dir / "plain.tga");
  // UTF-8, a single byte beyond ASCII, and a blank, each in every path of one render.
  for (const std::string name : {"sc\xc3\xa8ne", "sc\xe8ne", "my scene"}) {
    // The include file lies in the library folder only.
    const fs::path scenes = dir / (name + " files"), library = dir / (name + " library"),
                   images = dir / (name + " out");
    for (const fs::path& made : {scenes, library, images}) fs::create_directories(made);
    fs::copy_file(scene, scenes / (name + ".pov"));
    // The include is copied only into the library folder, so the scene renders only if +L reaches
    // it.
    fs::copy_file(dir / "my scenes" / "colours.inc.pov", library / "colours.inc.pov");
    const fs::path image = images / (name + ".tga");
    const Result r = Run(
        {"+I" + (scenes / (name + ".pov")).string(), "+O" + image.string(), "+L" + library.string(), "+W32", "+H24"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(testing_support::ReadBytes(image), plain) << name;
  }
}

// A file system that lost bytes without a word: the read-back finds it, and nothing says "done".
TEST_F(RunnerTest, AShortWriteIsAFailureNotDone) {
  std::ofstream(dir / "ball.tga") << "the old image";
  // LD_PRELOAD loads a library that cuts writes short; the ASan option lets the preloaded library
  // load first in builds that use AddressSanitizer.
  setenv("LD_PRELOAD", LUMARI_SHORT_WRITE, 1);
  setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
  const Result r = Run(Words("+I" + scene + " +O" + (dir / "ball.tga").string() + " +W32 +H24"));
  // Unset at once, so no later run inherits the preload.
  unsetenv("LD_PRELOAD");
  unsetenv("ASAN_OPTIONS");
  EXPECT_EQ(r.status, 2) << r.out;
  // 18 + 32 x 24 x 3 = 2322 bytes are needed; the read-back finds 1170 and keeps the old file.
  EXPECT_NE(r.out.find("the image was not written whole: " + (dir / "ball.tga").string() +
                       " holds 1170 bytes where the image needs 2322; nothing was replaced."),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("done"), std::string::npos) << r.out;
  EXPECT_EQ(testing_support::ReadText(dir / "ball.tga"), "the old image");
}

// A POV-Ray that the limit on file size ends (SIGXFSZ, status 153) is said to be so.
TEST_F(RunnerTest, APovrayEndedByTheLimitOnFileSizeIsSaidToBe) {
  rlimit saved{};
  // The current limit is saved so the test can put it back.
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 64 * 1024;  // the runner and POV-Ray inherit it; the image needs 1.2 MB
  // Only the soft limit is lowered, so it can be raised again to the saved value.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Result r = Run(Words("+I" + scene + " +O" + (dir / "big.tga").string() + " +W640 +H640 -V"));
  // Restored before any check, so a failing check does not leave the limit on the tests that
  // follow.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  // A shell-style status: 128 plus the number of the signal that ended POV-Ray.
  EXPECT_EQ(r.status, 128 + SIGXFSZ) << r.out;
  EXPECT_NE(r.out.find("POV-Ray was ended by SIGXFSZ: a file it wrote grew past the limit on the size of files "
                       "(ulimit -f, 64 KB). Raise the limit or render a smaller image; no image was written."),
            std::string::npos)
      << r.out;
  // No partial image is left at the output.
  EXPECT_FALSE(fs::exists(dir / "big.tga"));
}

}  // namespace
