// The runner with the real POV-Ray: what it writes, and what it says when it cannot.
#include <unistd.h>

#include <gtest/gtest.h>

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
    fs::create_directories(dir / "my scenes");
    fs::copy(LUMARI_SCENES, dir / "my scenes");
    scene = (dir / "my scenes" / "ball.pov").string();
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("LUMARI_POVRAY");
  }

  // Runs the runner in `dir` with the words of a line, as the program-start service hands them over.
  Result Run(std::vector<std::string> words) {
    words.insert(words.begin(), LUMARI_POVRUN);
    return testing_support::RunProgram(words, dir, false);
  }

  // The line split at blanks, as Lumari's start hands it over.
  static std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; std::getline(in, w, ' ');) words.push_back(w);
    return words;
  }

  // /var/tmp lies outside the folders POV-Ray's own configuration lets it read and write.
  testing_support::TestFolder folder{"/var/tmp"};
  fs::path dir = folder.path();
  std::string scene;
};

TEST_F(RunnerTest, NoFormatMeansTargaOfTheAskedSizeEvenWithBlanksInThePaths) {
  fs::create_directories(dir / "my images");
  const Result r = Run(Words("+I" + scene + " +O" + (dir / "my images" / "ball.tga").string() +
                             " -P -C +X -V +MS2000 +W40 +H30 +B64"));
  ASSERT_EQ(r.status, 0) << r.out;
  const auto tga = testing_support::ReadBytes(dir / "my images" / "ball.tga");
  ASSERT_GE(tga.size(), 18u + 40 * 30 * 3);
  EXPECT_EQ(tga[2], 2) << "uncompressed true colour";
  EXPECT_EQ(tga[12] | tga[13] << 8, 40);
  EXPECT_EQ(tga[14] | tga[15] << 8, 30);
  EXPECT_EQ(tga[16], 24);
  EXPECT_NE(r.out.find("+MS2000 left out"), std::string::npos);
  EXPECT_NE(r.out.find("+B64 left out"), std::string::npos);
  EXPECT_NE(r.out.find("the image is in " + (dir / "my images" / "ball.tga").string()), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "cache" / "lumari" / "render.log"));
}

TEST_F(RunnerTest, DumpAndRawAreWrittenByteForByte) {
  const Result dump = Run(Words("+I" + scene + " +O" + (dir / "ball.dis").string() + " +W16 +H12 +FD"));
  ASSERT_EQ(dump.status, 0) << dump.out;
  const auto d = testing_support::ReadBytes(dir / "ball.dis");
  ASSERT_EQ(d.size(), 4u + 12 * (2 + 3 * 16));
  EXPECT_EQ(d[0] | d[1] << 8, 16);
  EXPECT_EQ(d[2] | d[3] << 8, 12);
  for (int line = 0; line < 12; ++line) {
    const std::size_t at = 4 + static_cast<std::size_t>(line) * (2 + 48);
    EXPECT_EQ(d[at] | d[at + 1] << 8, line);
  }

  const Result raw = Run(Words("+I" + scene + " +O" + (dir / "ball").string() + " +W16 +H12 +FR"));
  ASSERT_EQ(raw.status, 0) << raw.out;
  for (const char* ext : {".red", ".grn", ".blu"}) EXPECT_EQ(fs::file_size(dir / ("ball" + std::string(ext))), 16u * 12);
  // The planes hold the same pixels as the dump's lines.
  const auto red = testing_support::ReadBytes(dir / "ball.red");
  const auto blue = testing_support::ReadBytes(dir / "ball.blu");
  for (int line = 0; line < 12; ++line)
    for (int x = 0; x < 16; ++x) {
      const std::size_t at = 4 + static_cast<std::size_t>(line) * 50 + 2;
      EXPECT_EQ(red[static_cast<std::size_t>(line) * 16 + x], d[at + x]);
      EXPECT_EQ(blue[static_cast<std::size_t>(line) * 16 + x], d[at + 32 + x]);
    }

  const Result partial = Run(Words("+I" + scene + " +O" + (dir / "part.dis").string() + " +W16 +H12 +FD +SR3 +ER5"));
  ASSERT_EQ(partial.status, 0) << partial.out;
  const auto p = testing_support::ReadBytes(dir / "part.dis");
  ASSERT_EQ(p.size(), 4u + 3 * 50) << "only the rendered lines";
  EXPECT_EQ(p[4], 2) << "line numbers count from the top, from 0";
}

TEST_F(RunnerTest, WithoutAnOutputTheImageGoesBesideTheSceneAndTheRunnerSaysWhere) {
  const Result r = Run(Words("+I" + scene + " +W8 +H8"));
  ASSERT_EQ(r.status, 0) << r.out;
  const fs::path image = dir / "my scenes" / "ball.tga";
  EXPECT_TRUE(fs::exists(image));
  EXPECT_NE(r.out.find("the image is in " + image.string()), std::string::npos);
}

TEST_F(RunnerTest, NoFileOutputWritesNoFile) {
  const Result r = Run(Words("+I" + scene + " +W8 +H8 -F"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(fs::exists(dir / "my scenes" / "ball.tga"));
}

TEST_F(RunnerTest, PovrayDefComesBeforeTheLine) {
  std::ofstream(dir / "POVRAY.DEF") << "; defaults\n+W24 +H16\n+FD\n";
  const Result r = Run(Words("+I" + scene + " +O" + (dir / "a.dis").string() + " +H10"));
  ASSERT_EQ(r.status, 0) << r.out;
  const auto d = testing_support::ReadBytes(dir / "a.dis");
  ASSERT_GE(d.size(), 4u);
  EXPECT_EQ(d[0] | d[1] << 8, 24);
  EXPECT_EQ(d[2] | d[3] << 8, 10) << "the line's own switch wins";
  EXPECT_NE(r.out.find("POVRAY.DEF come first"), std::string::npos);
}

TEST_F(RunnerTest, BadInputIsSaidPlainlyAndWritesNoImage) {
  std::ofstream(dir / "broken.pov") << "sphere { <0,0,0> 1 pigment { rgb\n";
  struct Case {
    std::string line;
    int status;
    std::string says;
  };
  const std::string out = " +O" + (dir / "out.tga").string();
  for (const Case& c : std::vector<Case>{
           {"+I" + (dir / "none.pov").string() + out, 2, "does not exist"},
           {"+I" + scene + " +O" + (dir / "no such folder" / "x.tga").string(), 2, "does not exist"},
           {"+I" + scene + out + " +Z9", 2, "+Z9 is not one POV-Ray 2.0 knew"},
           {"+I" + scene + out + " +FX", 2, "not one POV-Ray 2.0 knew"},
           {"-P" + out, 2, "no scene file was given"},
           {"+I" + (dir / "broken.pov").string() + out + " +W8 +H8", 1, "POV-Ray failed (exit status 1)"},
       }) {
    const Result r = Run(Words(c.line));
    EXPECT_EQ(r.status, c.status) << c.line << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.line << "\n" << r.out;
    EXPECT_FALSE(fs::exists(dir / "out.tga")) << c.line;
  }
  setenv("LUMARI_POVRAY", "/no/such/povray", 1);
  const Result missing = Run(Words("+I" + scene + out));
  EXPECT_EQ(missing.status, 127);
  EXPECT_NE(missing.out.find("POV-Ray was not found"), std::string::npos);
}

}  // namespace
